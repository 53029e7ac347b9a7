/*
 * Reads a whole settings file into memory for tinyxml2 to parse, and saves by printing the
 * document to memory before the file is replaced. The load result ties both halves together:
 * handed back on saving, it decides whether the old file is replaced, set aside first or left
 * alone.
 */
#include "core/XmlDocumentFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "core/AtomicFile.h"

TXmlLoadResult LoadXmlDocument(const std::string& path, tinyxml2::XMLDocument& doc) {
    doc.Clear();
    std::FILE* file = std::fopen(path.c_str(), "rb");
    // Only ENOENT counts as missing; a refused permission, say, gives XML_UNREADABLE, which later
    // stops SaveXmlDocumentOver from replacing the file.
    if (!file) return errno == ENOENT ? XML_MISSING : XML_UNREADABLE;

    std::string bytes;
    char buffer[8192];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) return XML_UNREADABLE;

    const tinyxml2::XMLError parsed = doc.Parse(bytes.data(), bytes.size());
    if (parsed != tinyxml2::XML_SUCCESS) {
        // Clear also resets the document's own error state, so the result is chosen from `parsed`.
        doc.Clear();
        return parsed == tinyxml2::XML_ERROR_EMPTY_DOCUMENT ? XML_EMPTY : XML_MALFORMED;
    }
    return XML_LOADED;
}

bool SaveXmlDocument(const tinyxml2::XMLDocument& doc, const std::string& path) {
    tinyxml2::XMLPrinter printer;
    doc.Print(&printer);
    const int size = printer.CStrSize();  // counts the terminator
    return WriteFileAtomically(path, std::string_view(printer.CStr(), size > 0 ? size - 1 : 0));
}

int SaveXmlDocumentOver(const tinyxml2::XMLDocument& doc, const std::string& path,
                        TXmlLoadResult loaded) {
    if (loaded == XML_UNREADABLE) return -1;
    TKeepDamagedResult kept = DAMAGED_NOTHING_TO_KEEP;
    if (loaded == XML_MALFORMED) kept = KeepDamagedFile(path);
    if (kept == DAMAGED_NOT_KEPT || !SaveXmlDocument(doc, path)) return -1;
    return kept == DAMAGED_KEPT ? XML_FILE_DAMAGED : 0;
}

bool CreateEmptyFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // O_EXCL makes an existing file fail with EEXIST, which counts as success and leaves its
    // content untouched.
    if (fd < 0) return errno == EEXIST;
    return ::close(fd) == 0;
}

int ParseLeadingInt(const char* text) {
    if (!text) return 0;
    // strtoll saturates at its own limits, so even a twenty-digit number reaches the clamps below
    // and gives INT_MAX.
    const long long value = std::strtoll(text, nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}
