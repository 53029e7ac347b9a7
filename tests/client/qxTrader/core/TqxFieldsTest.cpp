/*
 * Default-constructed records are checked for their starting values: a message entry carries the
 * current time and counts as a normal log line, the other records begin zeroed or null.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "core/TqxFields.h"

namespace {

TEST(TqxFieldsTest, NewMessageEntryIsALogEntryOfNow) {
    // Reading the clock on both sides of the construction keeps the bounds true even when the
    // second changes in between.
    const std::time_t before = std::time(nullptr);
    const TMsgInfo info;
    const std::time_t after = std::time(nullptr);
    EXPECT_GE(info.Time, before);
    EXPECT_LE(info.Time, after);
    EXPECT_EQ(info.Level, MSG_LEVEL_NORMAL);
    EXPECT_EQ(info.Type, MSG_TYPE_LOG);
    EXPECT_EQ(info.RequestID, 0);
    EXPECT_EQ(info.ErrorID, 0);
    EXPECT_EQ(info.Text[0], '\0');
}

TEST(TqxFieldsTest, NewRecordsStartEmpty) {
    const CTqxOrderField order;
    EXPECT_EQ(order.InstrumentID[0], '\0');
    // A byte far into the text is checked, so clearing just the first one would not pass.
    EXPECT_EQ(order.StatusMsg[80], '\0');
    EXPECT_EQ(order.VolumeTotal, 0);
    EXPECT_EQ(order.OrderStatus, '\0');
    const CTqxInstrumentField instrument;
    EXPECT_EQ(instrument.DisplayID, nullptr);
    EXPECT_EQ(instrument.UnderlyingInstrID, nullptr);
    EXPECT_EQ(instrument.OptionsType, '\0');
    const CTqxInvestorPositionField position;
    EXPECT_EQ(position.Position, 0);
    EXPECT_EQ(position.TodayOpenAvgPrice, 0.0);
}

}  // namespace
