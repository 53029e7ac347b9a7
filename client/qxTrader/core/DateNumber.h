#pragma once
// Number display and calendar helpers. Dates are int numbers yyyymmdd.

#include <string>
#include <string_view>

// The printf format ("%.0lf" ... "%.6lf") with as many decimals as the price tick needs.
const char* PriceFormatFromTick(double priceTick);

// scale * value rounded to a whole number, halves away from zero.
double RoundScaled(int scale, double value);

// A price as it comes in with a quote: the library's mark of an absent price (the largest
// finite double), infinities and NaN are no price, 0; any other value is kept.
double QuotedPrice(double value);
// A price an order may be sent at or a rule may compare: finite and above 0.
bool IsPrice(double value);

// The decimal number text with a ',' before every group of three digits of its whole part.
std::string AddThousandsSeparators(std::string_view number);

// Day number in the year, 1 for 1 January; -1 for a date that does not exist.
int DayOfYear(int date);

// Weekday, 0 Sunday ... 6 Saturday; -1 for a date that does not exist.
int DayOfWeek(int date);

// Monday-to-Friday days from start to end, both included; 0 when end is before start,
// -1 when either date does not exist.
int CountWeekdays(int start, int end);
