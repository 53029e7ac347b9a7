// The positions pane's intrinsic-value cell turns red, then orange, as the option's expiry
// nears.

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "trading/AccountGrids.h"

namespace {

TEST(PositionIntrinsicBackground, RedThenOrangeAsTheExpiryNears) {
    // 20261221 is a Monday.
    auto option = [](const char* expiry) {
        CTqxInstrumentField f{};
        f.OptionsType = 'C';
        std::strcpy(f.ExpireDate, expiry);
        return f;
    };
    const CTqxInstrumentField future{};
    const struct {
        const char* name;
        CTqxInstrumentField instrument;
        std::optional<QRgb> back;
    } cases[] = {
        {"expires today: one weekday", option("20261221"), qRgb(255, 0, 0)},
        {"expires tomorrow: two weekdays", option("20261222"), qRgb(255, 153, 18)},
        {"expires on Friday: five weekdays", option("20261225"), qRgb(255, 153, 18)},
        {"expires next Monday: six weekdays", option("20261228"), std::nullopt},
        {"expired yesterday", option("20261220"), std::nullopt},
        {"no expiry date", option(""), std::nullopt},
        {"a future", future, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PositionIntrinsicBackground(&c.instrument, 20261221), c.back) << c.name;
    // Friday's trading day: the next Monday is the second weekday.
    const CTqxInstrumentField monday = option("20261228");
    EXPECT_EQ(PositionIntrinsicBackground(&monday, 20261225), qRgb(255, 153, 18));
    EXPECT_EQ(PositionIntrinsicBackground(nullptr, 20261221), std::nullopt);
}

}  // namespace
