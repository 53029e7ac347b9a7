#pragma once
// The one place where the front's own texts (UTF-8 sources, the book file)
// become the GBK bytes that records and the wire carry.

#include <optional>
#include <string>
#include <string_view>

// GBK bytes of a UTF-8 text, or nothing when the text is not valid UTF-8 or
// has no GBK form.
std::optional<std::string> Utf8ToGbk(std::string_view utf8);

// UTF-8 of GBK bytes for printing; bytes that do not convert become '?'.
std::string GbkToUtf8(std::string_view gbk);
