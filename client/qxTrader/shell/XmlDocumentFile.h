#pragma once

// Reading and writing the settings files that are plain XML documents.

#include <tinyxml2.h>

#include <string>

enum TXmlLoadResult {
    XML_LOADED,      // parsed into the document
    XML_MISSING,     // no such file
    XML_UNREADABLE,  // present but cannot be opened or read
    XML_MALFORMED,   // read but empty or not a well-formed document
};

// Parses the file into `doc`; on anything but XML_LOADED the document is
// left empty.
TXmlLoadResult LoadXmlDocument(const std::string& path, tinyxml2::XMLDocument& doc);

// Writes the document in tinyxml2's indented form, replacing the file
// atomically (WriteFileAtomically). Returns false when that fails.
bool SaveXmlDocument(const tinyxml2::XMLDocument& doc, const std::string& path);

// Creates an empty file unless one exists already. Returns false when it
// cannot be created.
bool CreateEmptyFile(const std::string& path);

// The decimal number at the start of `text` (after blanks, with an optional
// sign) as "%d" reads it; 0 for a null text or one without digits, the
// nearest int for a number outside its range.
int ParseLeadingInt(const char* text);
