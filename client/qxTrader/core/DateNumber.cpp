/*
 * Formats prices and does calendar arithmetic on yyyymmdd integers. Every calendar function first
 * splits its date with SplitDate, which checks month and day ranges, so that the table lookups by
 * month stay in bounds and a date that does not exist ends as -1. Weekdays and spans then rest on
 * DayNumber, one running count of days in which dates can be subtracted.
 */
#include "core/DateNumber.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kDaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool SplitDate(int date, int& year, int& month, int& day) {
    year = date / 10000;
    month = date / 100 % 100;
    day = date % 100;
    return year >= 1 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month);
}

// Days since 1 January of year 1 (day 0), proleptic Gregorian calendar.
long DayNumber(int year, int dayOfYear) {
    const long y = year - 1;
    return y * 365 + y / 4 - y / 100 + y / 400 + dayOfYear - 1;
}

// Needs a date that SplitDate has accepted: DayOfYear's -1 for a bad one would be added in as if
// it were a day.
long DayNumber(int date) { return DayNumber(date / 10000, DayOfYear(date)); }

}  // namespace

const char* PriceFormatFromTick(double priceTick) {
    static constexpr const char* kFormats[7] = {"%.0lf", "%.1lf", "%.2lf", "%.3lf",
                                                "%.4lf", "%.5lf", "%.6lf"};
    char text[512];
    const int length = std::snprintf(text, sizeof text, "%.6lf", priceTick);
    // Counts the trailing zeros of the six decimals; the cap of 6 stops at the point. 0.2 prints
    // as "0.200000", five zeros, so format 1, "%.1lf"; 10 prints as "10.000000", six zeros, so
    // "%.0lf".
    int zeros = 0;
    if (length > 0 && length < static_cast<int>(sizeof text)) {
        while (zeros < 6 && zeros < length && text[length - 1 - zeros] == '0') ++zeros;
    }
    return kFormats[6 - zeros];
}

double RoundScaled(int scale, double value) { return std::round(scale * value); }

double QuotedPrice(double value) {
    return std::isfinite(value) && value != DBL_MAX ? value : 0.0;
}

bool IsPrice(double value) { return std::isfinite(value) && value > 0; }

std::string AddThousandsSeparators(std::string_view number) {
    // Only the run of digits after an optional sign is grouped, so a sign, the fraction and
    // any text that is not a plain number stay as they are.
    const std::size_t begin = !number.empty() && (number[0] == '-' || number[0] == '+') ? 1 : 0;
    std::size_t end = begin;
    while (end < number.size() && number[end] >= '0' && number[end] <= '9') ++end;
    const std::size_t digits = end - begin;

    std::string result;
    result.reserve(number.size() + digits / 3);
    result.append(number.substr(0, begin));
    for (std::size_t i = 0; i < digits; ++i) {
        // A comma goes in when a multiple of three digits is still to come: in 1234567 before the
        // 2 (six left) and the 5 (three left).
        if (i > 0 && (digits - i) % 3 == 0) result.push_back(',');
        result.push_back(number[begin + i]);
    }
    result.append(number.substr(end));
    return result;
}

int DayOfYear(int date) {
    int year, month, day;
    if (!SplitDate(date, year, month, day)) return -1;
    return kDaysBeforeMonth[month - 1] + day + (month > 2 && IsLeapYear(year) ? 1 : 0);
}

int DayOfWeek(int date) {
    int year, month, day;
    if (!SplitDate(date, year, month, day)) return -1;
    // Day 0 (1 January of year 1) was a Monday.
    return static_cast<int>((DayNumber(date) + 1) % 7);
}

int CountWeekdays(int start, int end) {
    if (end < start) return 0;
    int year, month, day;
    if (!SplitDate(start, year, month, day) || !SplitDate(end, year, month, day)) return -1;
    const long days = DayNumber(end) - DayNumber(start);
    const int endWeekday = DayOfWeek(end);
    // Each full week holds five weekdays whatever day it starts on. The days % 7 + 1 days left
    // over, both ends included, are tested one by one back from the end. Friday 20240105 to Monday
    // 20240108: days is 3, no full week, four days tested, result 2.
    int count = static_cast<int>(days / 7) * 5;
    for (long back = 0; back <= days % 7; ++back) {
        // endWeekday - back can fall to -6; adding 7 before the second % brings it back to 0 to 6.
        const long weekday = ((endWeekday - back) % 7 + 7) % 7;
        if (weekday >= 1 && weekday <= 5) ++count;
    }
    return count;
}
