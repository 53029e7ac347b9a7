#pragma once
// The one place where the records' GBK texts meet Qt's strings.

#include <QString>
#include <string>
#include <string_view>

// Bytes that are not GBK become U+FFFD, so a damaged record still shows the rest.
QString FromGbk(std::string_view gbk);
// Characters that GBK cannot hold become '?'.
std::string ToGbk(const QString& text);

// A text of the core's message log: our own texts are UTF-8, and what a front sent is
// appended as GBK; the valid UTF-8 beginning is taken as such and the rest as GBK.
QString FromMessageText(const char* text);
