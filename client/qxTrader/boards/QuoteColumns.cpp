/*
 * Turns one member of a market quote into the text and colour of a board cell. A kind is an index
 * into g_QuoteColumns, and the row found there gives the rule and, for the plain number rules, the
 * member to read. FormatQuoteCell switches on that rule, passes doubles through Shown, writes text
 * cut to the cell size and returns the colour. It keeps no state between calls, so the caller
 * supplies the earlier value for a comparison.
 */
#include "boards/QuoteColumns.h"

#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/DateNumber.h"

namespace {

using Q = CTqxDepthMarketDataField;
using R = TQuoteCellRule;

// Tolerance between a quote's full double and the value read back from a cell's text: against
// 10.0, a value of 10.00004 counts as unchanged and 10.0001 as a rise.
constexpr double kPriceEpsilon = 5e-5;

// The quote's no-value mark shows as 0.
double Shown(double value) { return value >= DBL_MAX ? 0.0 : value; }

// strncpy writes no terminator when the text fills the space, so the last byte is set by hand;
// longer texts are cut to 31 bytes.
void Copy(char (&out)[kQuoteCellSize], const char* text) {
    std::strncpy(out, text, kQuoteCellSize - 1);
    out[kQuoteCellSize - 1] = '\0';
}

void PrintPrice(char (&out)[kQuoteCellSize], const char* format, double value) {
    // The format is the store's, chosen from the instrument's tick ("%.2lf" and the like).
    std::snprintf(out, kQuoteCellSize, format, value);
}

// Reads the table through the header's extern declaration, so it can be evaluated only below the
// table's definition.
constexpr bool TableInKindOrder() {
    for (std::uint32_t i = 0; i < QUOTE_COLUMN_COUNT; ++i)
        if (g_QuoteColumns[i].kind != i) return false;
    return true;
}

}  // namespace

// A member pointer is null where the rule does not read it. Giving a row a rule that reads price
// or count means filling that pointer too, as FormatQuoteCell dereferences it unchecked.
constexpr TQuoteColumnRow g_QuoteColumns[QUOTE_COLUMN_COUNT] = {
    {QUOTE_COLUMN_ID, R::Fill, nullptr, nullptr},
    {QUOTE_COLUMN_NAME, R::Fill, nullptr, nullptr},
    {QUOTE_COLUMN_LAST, R::ComparedPrice, &Q::LastPrice, nullptr},
    {QUOTE_COLUMN_BID, R::ComparedPrice, &Q::BidPrice1, nullptr},
    {QUOTE_COLUMN_BID_VOLUME, R::Integer, nullptr, &Q::BidVolume1},
    {QUOTE_COLUMN_ASK, R::ComparedPrice, &Q::AskPrice1, nullptr},
    {QUOTE_COLUMN_ASK_VOLUME, R::Integer, nullptr, &Q::AskVolume1},
    {QUOTE_COLUMN_CHANGE, R::Change, nullptr, nullptr},
    {QUOTE_COLUMN_CHANGE_PERCENT, R::ChangePercent, nullptr, nullptr},
    {QUOTE_COLUMN_OPEN_INTEREST, R::TruncatedCount, &Q::OpenInterest, nullptr},
    {QUOTE_COLUMN_VOLUME, R::Integer, nullptr, &Q::Volume},
    {QUOTE_COLUMN_TURNOVER, R::Turnover, nullptr, nullptr},
    {QUOTE_COLUMN_AVERAGE, R::Price, &Q::AveragePrice, nullptr},
    {QUOTE_COLUMN_HIGH, R::Price, &Q::HighestPrice, nullptr},
    {QUOTE_COLUMN_LOW, R::Price, &Q::LowestPrice, nullptr},
    {QUOTE_COLUMN_OPEN, R::Price, &Q::OpenPrice, nullptr},
    {QUOTE_COLUMN_CLOSE, R::Price, &Q::ClosePrice, nullptr},
    {QUOTE_COLUMN_SETTLEMENT, R::Price, &Q::SettlementPrice, nullptr},
    {QUOTE_COLUMN_UPPER_LIMIT, R::Price, &Q::UpperLimitPrice, nullptr},
    {QUOTE_COLUMN_LOWER_LIMIT, R::Price, &Q::LowerLimitPrice, nullptr},
    {QUOTE_COLUMN_PRE_CLOSE, R::Price, &Q::PreClosePrice, nullptr},
    {QUOTE_COLUMN_PRE_SETTLEMENT, R::Price, &Q::PreSettlementPrice, nullptr},
    {QUOTE_COLUMN_PRE_OPEN_INTEREST, R::TruncatedCount, &Q::PreOpenInterest, nullptr},
    {QUOTE_COLUMN_EXCHANGE, R::Exchange, nullptr, nullptr},
    {QUOTE_COLUMN_UPDATE_TIME, R::UpdateTime, nullptr, nullptr},
};
// A forgotten row fails here as well: the rows after it shift, and the zeroed last entry has kind
// 0 instead of its index.
static_assert(TableInKindOrder(), "one row per kind, in kind order");

// The range test comes first because kind indexes the table.
bool IsQuoteWrittenKind(std::uint32_t kind) {
    return kind < QUOTE_COLUMN_COUNT && g_QuoteColumns[kind].rule != R::Fill;
}

TQuoteCellColour FormatQuoteCell(std::uint32_t kind, const CTqxDepthMarketDataField& quote,
                                 const char* priceFormat, const char* exchangeName,
                                 const double* previous, char (&out)[kQuoteCellSize]) {
    if (kind >= QUOTE_COLUMN_COUNT) return TQuoteCellColour::Keep;
    const TQuoteColumnRow& row = g_QuoteColumns[kind];
    switch (row.rule) {
        case R::Fill:
            return TQuoteCellColour::Keep;
        case R::Price:
            PrintPrice(out, priceFormat, Shown(quote.*row.price));
            return TQuoteCellColour::Keep;
        case R::ComparedPrice: {
            const double value = Shown(quote.*row.price);
            PrintPrice(out, priceFormat, value);
            // Without an earlier value there is no direction to show, so the colour stays.
            if (previous == nullptr) return TQuoteCellColour::Keep;
            if (value - kPriceEpsilon > *previous) return TQuoteCellColour::Up;
            if (*previous > value + kPriceEpsilon) return TQuoteCellColour::Down;
            // Within the tolerance the cell goes back to the plain text colour, so an earlier up
            // or down mark does not outlive the next unchanged quote.
            return TQuoteCellColour::Text;
        }
        case R::Integer:
            std::snprintf(out, kQuoteCellSize, "%d", quote.*row.count);
            return TQuoteCellColour::Keep;
        case R::TruncatedCount:
            // Shown has to run before the cast, since DBL_MAX does not fit a long long and
            // converting it is undefined. 1234.9 prints as 1234.
            std::snprintf(out, kQuoteCellSize, "%lld", static_cast<long long>(Shown(quote.*row.price)));
            return TQuoteCellColour::Keep;
        case R::Change: {
            const double last = Shown(quote.LastPrice);
            // Shown has made a missing price 0, so this one test covers both a zero and the
            // no-value mark.
            if (last < 1e-6) {
                Copy(out, "--");
                return TQuoteCellColour::Keep;
            }
            const double change = last - Shown(quote.PreSettlementPrice);
            PrintPrice(out, priceFormat, change);
            return change > 0 ? TQuoteCellColour::Up : change < 0 ? TQuoteCellColour::Down : TQuoteCellColour::Text;
        }
        case R::ChangePercent: {
            const double last = Shown(quote.LastPrice);
            const double pre = Shown(quote.PreSettlementPrice);
            // Also keeps pre from being a zero divisor. With last 3570 and pre 3500 the result is
            // 102 - 100, printed as "2.00%".
            if (last < 1e-6 || pre < 1e-6) Copy(out, "--");
            else std::snprintf(out, kQuoteCellSize, "%.2lf%%", last * 100 / pre - 100);
            return TQuoteCellColour::Keep;
        }
        case R::Turnover: {
            char plain[kQuoteCellSize];
            std::snprintf(plain, sizeof plain, "%.2lf", Shown(quote.Turnover));
            // The separators lengthen the text, so it is built in a string and then cut to the
            // cell; the temporary lives until Copy returns.
            Copy(out, AddThousandsSeparators(plain).c_str());
            return TQuoteCellColour::Keep;
        }
        case R::Exchange:
            Copy(out, exchangeName != nullptr ? exchangeName : "");
            return TQuoteCellColour::Keep;
        case R::UpdateTime:
            Copy(out, quote.UpdateTime);
            return TQuoteCellColour::Keep;
    }
    return TQuoteCellColour::Keep;
}
