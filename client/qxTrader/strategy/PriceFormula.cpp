#include "strategy/PriceFormula.h"

#include <boost/algorithm/string/replace.hpp>
#include <boost/algorithm/string/trim.hpp>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale>

#include "strategy/ArbitrageFormulaGrammar.h"

boost::mutex g_FormulaMutex;

namespace {

// The parser and the tree walk recurse once per nesting level and build the tree in time
// quadratic in the operators, all under the one mutex: a formula of thousands of brackets
// overflows the stack, one of thousands of operators stalls every arbitrage thread. A
// formula over two leg prices is a few dozen characters; longer texts are refused.
constexpr size_t kMaxFormulaLength = 256;

using TFormulaTree = boost::spirit::classic::tree_parse_info<const char*>;
using TNodeIter = boost::spirit::classic::tree_match<const char*>::const_tree_iterator;

// Substitutes one leg's token by its price as "%.7lf". A price that is not finite or whose
// text does not fit the buffer is refused rather than written past it.
bool SubstitutePrice(std::string& text, const char* token, double price) {
    if (text.find(token) == std::string::npos) return true;
    if (!std::isfinite(price)) return false;
    char buf[32];
    const int n = std::snprintf(buf, sizeof(buf), "%.7lf", price);
    if (n < 0 || n >= static_cast<int>(sizeof(buf))) return false;
    boost::algorithm::replace_all(text, token, buf);
    return true;
}

double EvalNode(const TNodeIter& node) {
    const auto& children = node->children;
    const char op = node->value.begin() != node->value.end() ? *node->value.begin() : '\0';
    switch (node->value.id().to_long()) {
        case TArbitrageFormulaGrammar::numberID: {
            const std::string text(node->value.begin(), node->value.end());
            return std::strtod(text.c_str(), nullptr);
        }
        case TArbitrageFormulaGrammar::factorID:
            if (children.size() == 1) return -EvalNode(children.begin());
            break;
        case TArbitrageFormulaGrammar::termID:
            if (children.size() != 2) break;
            if (op == '*') return EvalNode(children.begin()) * EvalNode(children.begin() + 1);
            if (op == '/') return EvalNode(children.begin()) / EvalNode(children.begin() + 1);
            break;
        case TArbitrageFormulaGrammar::expressionID:
            if (children.size() != 2) break;
            if (op == '+') return EvalNode(children.begin()) + EvalNode(children.begin() + 1);
            if (op == '-') return EvalNode(children.begin()) - EvalNode(children.begin() + 1);
            break;
        default:
            break;
    }
    return 0;
}

}  // namespace

int EvaluatePriceFormula(const std::string& formula, double& value, double t1, double t2) {
    value = 0;
    if (formula.size() > kMaxFormulaLength) return -1;
    std::string text = formula;
    if (!SubstitutePrice(text, "T1", t1) || !SubstitutePrice(text, "T2", t2)) return -1;
    boost::algorithm::trim(text, std::locale::classic());

    boost::mutex::scoped_lock lock(g_FormulaMutex);
    const char* first = text.c_str();
    const TFormulaTree info = boost::spirit::classic::ast_parse(
        first, first + text.size(), TArbitrageFormulaGrammar(), boost::spirit::classic::space_p);
    if (!info.full || info.trees.empty()) return -1;
    const double result = EvalNode(info.trees.begin());
    // A division by zero or an overflow is no price to trade at.
    if (!std::isfinite(result)) return -1;
    value = result;
    return 0;
}
