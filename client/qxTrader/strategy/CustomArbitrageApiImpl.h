#pragma once

#include <string>

// The arbitrage engine. For now it holds the check of a price formula, which needs no
// engine object.
class CCustomArbitrageApiImpl {
  public:
    // True when the formula uses only digits, + - * / . ( ) and the tokens T1 and T2, and
    // gives a bid below its ask for test quotes of the two legs; leg1Direction is the sign
    // ('+' or '-') of leg 1. A rejection is logged.
    static bool CheckPriceFormula(const std::string& formula, char leg1Direction);
};
