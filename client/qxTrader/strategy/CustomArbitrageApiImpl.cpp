#include "strategy/CustomArbitrageApiImpl.h"

#include <glog/logging.h>

#include "strategy/PriceFormula.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsFormulaChar(char c) {
    switch (c) {
        case '+':
        case '-':
        case '*':
        case '/':
        case '.':
        case '(':
        case ')':
        case 'T':
            return true;
        default:
            return IsDigit(c);
    }
}

}  // namespace

bool CCustomArbitrageApiImpl::CheckPriceFormula(const std::string& formula, char leg1Direction) {
    if (formula.empty()) return false;
    for (char c : formula) {
        if (!IsFormulaChar(c)) return false;
    }
    // Only T1 and T2, never glued to digits (2T1 and T12 are refused).
    const size_t n = formula.size();
    for (size_t k = 0; k < n; ++k) {
        if (formula[k] != 'T') continue;
        if (k > 0 && IsDigit(formula[k - 1])) return false;
        if (k + 1 >= n || (formula[k + 1] != '1' && formula[k + 1] != '2')) return false;
        if (k + 2 < n && IsDigit(formula[k + 2])) return false;
    }
    // Test quotes: leg 1 bid 1 / ask 2, leg 2 bid 3 / ask 4. The combination's bid sells the
    // '+' leg at its bid and buys the other at its ask; its ask does the reverse.
    double bid = 0;
    double ask = 0;
    const bool plus = leg1Direction == '+';
    if (EvaluatePriceFormula(formula, bid, plus ? 1 : 2, plus ? 4 : 3) != 0) {
        LOG(ERROR) << "计算套利合约价格公式中 买价 失败。价格计算公式:" << formula;
        return false;
    }
    if (EvaluatePriceFormula(formula, ask, plus ? 2 : 1, plus ? 3 : 4) != 0) {
        LOG(ERROR) << "计算套利合约价格公式中 卖价 失败。价格计算公式:" << formula;
        return false;
    }
    if (bid - ask < -5e-7) return true;
    LOG(ERROR) << "套利合约价格公式价格计算结果必须保证买价小于卖价。价格计算公式:" << formula;
    return false;
}
