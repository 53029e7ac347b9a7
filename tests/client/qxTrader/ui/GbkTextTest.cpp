// The records' GBK texts as Qt shows them.
#include "ui/GbkText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TFromGbkCase {
    const char* name;
    std::string gbk;
    QString shown;
};

TEST(GbkText, FromGbkShowsEachCharacterAndReplacesOnlyTheBytesThatStartNone) {
    // Some literals are split after a hex escape because the escape would otherwise swallow the
    // next character when that is a hex digit, as in "\xFF" "A". In the last case C2 DD reads as
    // one character, FF alone becomes U+FFFD, and B8 D6 still pairs up.
    const TFromGbkCase cases[] = {
        {"empty", "", QString()},
        {"ASCII alone", "rb2405", QStringLiteral("rb2405")},
        {"a name", "\xC2\xDD\xCE\xC6\xB8\xD6", QStringLiteral("螺纹钢")},
        {"ASCII and pairs mixed", "IF\xB9\xC9\xD6\xB8" "2406", QStringLiteral("IF股指2406")},
        {"full-width signs", "\xA3\xA8\xC8\xAB\xBD\xC7\xA3\xA9", QStringLiteral("（全角）")},
        {"the one single byte above 0x7f", "\x80" "1", QStringLiteral("€1")},
        {"a lead byte at the end", "AB\xC2", QStringLiteral("AB\uFFFD")},
        {"a byte no character has", "\xFF" "A", QStringLiteral("\uFFFDA")},
        // A lead above 0xbf whose pair is no character: the bytes after it still show.
        {"a high lead before a space", "\xC0\x20" "AB", QStringLiteral("\uFFFD AB")},
        {"a top lead before ASCII", "\xF0\x20" "AB", QStringLiteral("\uFFFD AB")},
        {"a pair outside the table", "\xFE\x50" "x", QStringLiteral("\uFFFDPx")},
        {"a damaged byte inside a name", "\xC2\xDD\xFF\xB8\xD6", QStringLiteral("螺\uFFFD钢")},
    };
    // The case name is printed on failure, as the texts alone may not be readable.
    for (const TFromGbkCase& c : cases) EXPECT_EQ(FromGbk(c.gbk), c.shown) << c.name;
}

TEST(GbkText, WhatToGbkWritesReadsBackTheSame) {
    const QString texts[] = {QStringLiteral("螺纹钢2410"), QStringLiteral("沪深300股指期权"), QStringLiteral("黄金T+D"),
                             QStringLiteral("中金所（CFFEX）"), QStringLiteral("plain")};
    // A round trip only shows that the two converters agree with each other; the fixed bytes in
    // the table above tie FromGbk to the encoding itself.
    for (const QString& text : texts) EXPECT_EQ(FromGbk(ToGbk(text)), text) << text.toStdString();
}

}  // namespace
