#pragma once

// Reading and writing the settings files that are plain XML documents.

#include <tinyxml2.h>

#include <string>

enum TXmlLoadResult {
    XML_LOADED,      // parsed into the document
    XML_MISSING,     // no such file
    XML_UNREADABLE,  // present but cannot be opened or read
    XML_EMPTY,       // read but holds nothing but blanks (as a file made empty)
    XML_MALFORMED,   // read but not a well-formed document
};

// Parses the file into `doc`; on anything but XML_LOADED the document is
// left empty.
TXmlLoadResult LoadXmlDocument(const std::string& path, tinyxml2::XMLDocument& doc);

// Writes the document in tinyxml2's indented form, replacing the file
// atomically (WriteFileAtomically). Returns false when that fails.
bool SaveXmlDocument(const tinyxml2::XMLDocument& doc, const std::string& path);

// A fresh document was written only after the file it replaces, which did
// not parse, was kept as "<path>.damaged".
constexpr int XML_FILE_DAMAGED = -2;

// Writes the document over the file whose LoadXmlDocument gave `loaded`. A
// malformed file is kept (KeepDamagedFile) first; an unreadable one, or one
// that cannot be kept, is not replaced. 0 when written, XML_FILE_DAMAGED when
// written after keeping the old file, -1 when nothing was written.
int SaveXmlDocumentOver(const tinyxml2::XMLDocument& doc, const std::string& path,
                        TXmlLoadResult loaded);

// Creates an empty file unless one exists already. Returns false when it
// cannot be created.
bool CreateEmptyFile(const std::string& path);

// The decimal number at the start of `text` (after blanks, with an optional
// sign) as "%d" reads it; 0 for a null text or one without digits, the
// nearest int for a number outside its range.
int ParseLeadingInt(const char* text);
