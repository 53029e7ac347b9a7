/*
 * Checks the number and date helpers of core/DateNumber.h against tables of inputs and expected
 * results. Each test loops over its own local array, names the current row with SCOPED_TRACE and
 * compares with a non-fatal EXPECT, so one bad row does not hide those after it. The tests share
 * no state and can run in any order. Dates are plain integers written yyyymmdd.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/DateNumber.h"

namespace {

// The format has just enough decimals to write the tick exactly: 0.05 needs two, 0.125 three, a
// whole tick none. 1e300 fits no built-in integer type, so the decimals cannot be counted by
// converting the tick to one.
TEST(DateNumberTest, PriceFormatHasTheDecimalsOfTheTick) {
    const struct {
        double tick;
        const char* format;
    } cases[] = {
        {0.01, "%.2lf"}, {0.2, "%.1lf"},      {5, "%.0lf"},       {0.0005, "%.4lf"},
        {1, "%.0lf"},    {0.000001, "%.6lf"}, {0.00001, "%.5lf"}, {0.001, "%.3lf"},
        {0.05, "%.2lf"}, {10, "%.0lf"},       {0.125, "%.3lf"},   {1e300, "%.0lf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tick);
        EXPECT_STREQ(PriceFormatFromTick(c.tick), c.format);
    }
}

// The product is rounded, not the value: 10 x 0.25 is 2.5 and gives 3, and a scale of -10 gives
// -3. Since -0.0 equals 0, the row for -0.4 accepts either zero.
TEST(DateNumberTest, RoundScaledRoundsHalvesAwayFromZero) {
    const struct {
        int scale;
        double value;
        double result;
    } cases[] = {
        {1, 2.5, 3},          {1, -2.5, -3}, {1, 0.5, 1},     {1, -0.5, -1}, {1, 0.4, 0},
        {1, -0.4, 0},         {10, 0.25, 3}, {10, -0.25, -3}, {2, 0.25, 1},  {100, 12.34, 1234},
        {100, -12.34, -1234}, {1, 1.49, 1},  {-10, 0.25, -3}, {0, 7.5, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.scale) + " x " + std::to_string(c.value));
        EXPECT_EQ(RoundScaled(c.scale, c.value), c.result);
    }
}

// The sign takes no part in the grouping, so -123456 has no comma right after the minus, and
// digits behind the point stay ungrouped. The twenty-digit row exceeds 64 bits, so the work must
// be done on the text.
TEST(DateNumberTest, ThousandsSeparatorsGroupTheWholePart) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"0", "0"},
        {"123", "123"},
        {"123.456789", "123.456789"},
        {"-123", "-123"},
        {"-123.45", "-123.45"},
        {"1234", "1,234"},
        {"-1234", "-1,234"},
        {"-1234.5678", "-1,234.5678"},
        {"123456", "123,456"},
        {"-123456", "-123,456"},
        {"1234567.89", "1,234,567.89"},
        {"-1234567.89", "-1,234,567.89"},
        {"12345678901234567890", "12,345,678,901,234,567,890"},
        {"+123", "+123"},
        {"+1234.5", "+1,234.5"},
        {".5", ".5"},
        {"1234.", "1,234."},
        {"nan", "nan"},
        {"-inf", "-inf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(AddThousandsSeparators(c.in), c.out);
    }
}

// 1 March is day 31 + 28 + 1 = 60, or 61 in a leap year. 2000 is a leap year and 2100 is not,
// which covers the century rule both ways.
TEST(DateNumberTest, DayOfYearCountsLeapDays) {
    const struct {
        int date;
        int day;
    } cases[] = {
        {20170101, 1},
        {20161231, 366},
        {20171231, 365},
        {20160229, 60},
        {20160301, 61},
        {20170301, 60},
        {21000301, 60},
        {20000301, 61},
        {20000229, 60},
        {20200302, 62},
        {20170228, 59},
        {20171120, 324},
        // dates that do not exist
        {20170229, -1},
        {20171301, -1},
        {20170001, -1},
        {20170100, -1},
        {20170431, -1},
        {21000229, -1},
        {0, -1},
        {-20170101, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date);
        EXPECT_EQ(DayOfYear(c.date), c.day);
    }
}

// Weekdays run from 0 for Sunday to 6 for Saturday, which leaves -1 free for dates that do not
// exist.
TEST(DateNumberTest, DayOfWeekAcrossYearEndsAndLeapDays) {
    const struct {
        int date;
        int weekday;
    } cases[] = {
        {20170101, 0}, {20171120, 1}, {20171125, 6}, {20171126, 0}, {20171231, 0},  {20180101, 1},
        {20191230, 1}, {20191231, 2}, {20200101, 3}, {20200229, 6}, {20200301, 0},  {20200302, 1},
        {20210101, 5}, {21000301, 1}, {20161231, 6}, {20000101, 6}, {20170229, -1}, {20171301, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date);
        EXPECT_EQ(DayOfWeek(c.date), c.weekday);
    }
}

// Zero is a real count, also for a reversed range, so only -1 reports a bad date. 2020 has 52
// weeks plus a Wednesday and a Thursday: 260 + 2 = 262. Public holidays such as 1 January count
// too.
TEST(DateNumberTest, CountWeekdaysCountsBothEnds) {
    const struct {
        int start;
        int end;
        int count;
    } cases[] = {
        {20191230, 20200302, 46},  // over a year end and 29 February
        {20171120, 20171126, 5},   // Monday to Sunday
        {20171125, 20171125, 0},   // a Saturday alone
        {20171120, 20171120, 1},   // a Monday alone
        {20171127, 20171120, 0},   // end before start
        {20171124, 20171127, 2},   // Friday to Monday
        {20171125, 20171126, 0},   // a weekend
        {20170101, 20171231, 260}, {20200101, 20201231, 262},
        {20200228, 20200302, 2},   // Friday, Saturday 29 February, Sunday, Monday
        {20161230, 20170102, 2},   // before 2017
        {20170229, 20170301, -1},  // start does not exist
        {20170101, 20171232, -1},  // end does not exist
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + " to " + std::to_string(c.end));
        EXPECT_EQ(CountWeekdays(c.start, c.end), c.count);
    }
}

}  // namespace
