#pragma once
// Which order types and attributes each exchange offers. A row is four bit masks: the order
// types, then the attributes of order type 0, 1 and 2. Bit i of a mask stands for entry i of
// kOrderTypeTexts or kOrderAttrTexts.

#include <cstdint>

struct TOrderTypeRow {
    std::uint8_t Types;
    std::uint8_t Attrs[3];
};

constexpr int kOrderTypeCount = 3;
constexpr int kOrderTypeRowCount = 6;

// The texts of the combo entries; the first character is what an order takes from them.
extern const char* const kOrderTypeTexts[kOrderTypeCount];  // "0-限价单" ...
extern const char* const kOrderAttrTexts[kOrderTypeCount];  // "0-无" ...

extern const TOrderTypeRow kOrderTypeRows[kOrderTypeRowCount];

// The row of an exchange code: '1' 1, '4' 2, '3' and 'C' 3, '2' 4, '7' 5, any other 0.
int OrderTypeRowOf(char exchange);
