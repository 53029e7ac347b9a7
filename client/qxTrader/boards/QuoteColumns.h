#pragma once
// The main quote board's 25 column kinds as data: which member of the quote each shows and
// how its text is made. The board writes cells from this table only, so a kind cannot show
// one thing in a cell and be sorted or coloured by another.

#include <cstddef>
#include <cstdint>

#include "core/TqxFields.h"

enum TQuoteColumnKind : std::uint32_t {
    QUOTE_COLUMN_ID = 0,
    QUOTE_COLUMN_NAME,
    QUOTE_COLUMN_LAST,
    QUOTE_COLUMN_BID,
    QUOTE_COLUMN_BID_VOLUME,
    QUOTE_COLUMN_ASK,
    QUOTE_COLUMN_ASK_VOLUME,
    QUOTE_COLUMN_CHANGE,
    QUOTE_COLUMN_CHANGE_PERCENT,
    QUOTE_COLUMN_OPEN_INTEREST,
    QUOTE_COLUMN_VOLUME,
    QUOTE_COLUMN_TURNOVER,
    QUOTE_COLUMN_AVERAGE,
    QUOTE_COLUMN_HIGH,
    QUOTE_COLUMN_LOW,
    QUOTE_COLUMN_OPEN,
    QUOTE_COLUMN_CLOSE,
    QUOTE_COLUMN_SETTLEMENT,
    QUOTE_COLUMN_UPPER_LIMIT,
    QUOTE_COLUMN_LOWER_LIMIT,
    QUOTE_COLUMN_PRE_CLOSE,
    QUOTE_COLUMN_PRE_SETTLEMENT,
    QUOTE_COLUMN_PRE_OPEN_INTEREST,
    QUOTE_COLUMN_EXCHANGE,
    QUOTE_COLUMN_UPDATE_TIME,
    QUOTE_COLUMN_COUNT
};

// How a kind's text is made.
enum class TQuoteCellRule : std::uint8_t {
    Fill,           // written when the rows are filled, not by quotes (id, name)
    Price,          // the instrument's price format
    ComparedPrice,  // the same, coloured against the text it replaces
    Integer,        // an int member
    TruncatedCount, // a double member, truncated
    Change,         // last minus pre-settlement, "--" without a last price, sign colour
    ChangePercent,  // "%.2lf%" of the change against pre-settlement, "--" without either
    Turnover,       // "%.2lf" with thousands separators
    Exchange,       // the exchange's name (the caller's text)
    UpdateTime,     // the quote's update-time text
};

// The text colour a cell takes with its new text.
enum class TQuoteCellColour : std::uint8_t { Keep, Text, Up, Down };

// Cell texts as the board keeps them (GBK, terminated).
constexpr std::size_t kQuoteCellSize = 32;

struct TQuoteColumnRow {
    TQuoteColumnKind kind;
    TQuoteCellRule rule;
    double CTqxDepthMarketDataField::*price;  // Price, ComparedPrice, TruncatedCount
    int CTqxDepthMarketDataField::*count;     // Integer
};

extern const TQuoteColumnRow g_QuoteColumns[QUOTE_COLUMN_COUNT];

// Writes kind's text of `quote` into `out`. `priceFormat` is the instrument's printf format,
// `exchangeName` the text of kind 23. For a compared kind, `previous` is the value of the text
// the cell showed (null when it was empty). The result says the colour the cell takes.
// Kinds that quotes do not write (and unknown kinds) leave `out` untouched and keep the colour.
TQuoteCellColour FormatQuoteCell(std::uint32_t kind, const CTqxDepthMarketDataField& quote,
                                 const char* priceFormat, const char* exchangeName,
                                 const double* previous, char (&out)[kQuoteCellSize]);

// True for the kinds a quote writes (all but id and name).
bool IsQuoteWrittenKind(std::uint32_t kind);
