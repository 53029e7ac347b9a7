/*
 * Holds the constant tables of order types and attributes per exchange, and the lookup that turns
 * an exchange code into its table row.
 */
#include "trading/OrderTypeTable.h"

const char* const kOrderTypeTexts[kOrderTypeCount] = {"0-限价单", "1-市价单", "2-市价转限价"};
const char* const kOrderAttrTexts[kOrderTypeCount] = {"0-无", "1-FAK", "2-FOK"};

// Row order must match OrderTypeRowOf. For '7', type 1 has 0b110, so entries 1 and 2 are offered
// but not 0.
const TOrderTypeRow kOrderTypeRows[kOrderTypeRowCount] = {
    {0b001, {0b001, 0b000, 0b000}},  // any other exchange
    {0b011, {0b111, 0b111, 0b000}},  // '1'
    {0b011, {0b111, 0b011, 0b000}},  // '4'
    {0b001, {0b111, 0b000, 0b000}},  // '3', 'C'
    {0b011, {0b111, 0b111, 0b000}},  // '2'
    {0b111, {0b111, 0b110, 0b001}},  // '7'
};

int OrderTypeRowOf(char exchange) {
    switch (exchange) {
        case '1':
            return 1;
        case '4':
            return 2;
        case '3':
        case 'C':
            return 3;
        case '2':
            return 4;
        case '7':
            return 5;
        default:
            return 0;
    }
}
