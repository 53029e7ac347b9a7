#pragma once
// The one place where the records' GBK texts meet Qt's strings.

#include <QString>
#include <string>
#include <string_view>

// Bytes that are not GBK become U+FFFD, so a damaged record still shows the rest.
QString FromGbk(std::string_view gbk);
// Characters that GBK cannot hold become '?'.
std::string ToGbk(const QString& text);
