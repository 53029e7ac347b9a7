#include "strategy/PriceFormula.h"

#include <boost/algorithm/string/replace.hpp>
#include <boost/algorithm/string/trim.hpp>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale>
#include <memory>
#include <unordered_map>
#include <vector>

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

// The text parse: substitute the prices, parse under the mutex, walk the tree.
int EvaluateText(const std::string& formula, double& value, double t1, double t2) {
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

// A formula of the checked form (digits, + - * / . ( ) and the tokens T1 and T2, which stand
// between operators, brackets or the ends) is parsed once per thread into steps over the leg
// prices, by the same grammar: every quote evaluates each formula, and the text parse costs
// an allocation per node under the one mutex. Other texts keep the text parse.
class CFormulaSteps {
  public:
    // False when the text is not of the checked form.
    bool Compile(const std::string& formula) {
        // A zero byte is no end here: the text parse reads the whole string.
        auto oneOf = [](char c, const char* set) { return c != '\0' && std::strchr(set, c) != nullptr; };
        for (size_t i = 0; i < formula.size(); ++i) {
            const char c = formula[i];
            if (c == 'T') {
                const bool before = i == 0 || oneOf(formula[i - 1], "(+-*/");
                const bool token = i + 1 < formula.size() && (formula[i + 1] == '1' || formula[i + 1] == '2');
                const bool after = i + 2 >= formula.size() || oneOf(formula[i + 2], ")+-*/");
                if (!before || !token || !after) return false;
                ++i;
            } else if (!IsDigit(c) && !oneOf(c, "+-*/.()")) {
                return false;
            }
        }
        m_Text = formula.c_str();
        m_Pos = 0;
        m_Depth = m_MaxDepth = 0;
        m_bParses = Expression() && m_Text[m_Pos] == '\0';
        m_Text = nullptr;
        return m_MaxDepth <= kMaxDepth;
    }

    int Evaluate(double& value, double t1, double t2) const {
        if (!m_bParses) return -1;
        TLeg legs[2];
        if ((m_bUses[0] && !legs[0].Write(t1)) || (m_bUses[1] && !legs[1].Write(t2))) return -1;
        double stack[kMaxDepth];
        int top = 0;
        for (const TStep& s : m_Steps) {
            switch (s.Op) {
                case 'n':
                    stack[top++] = s.Value;
                    break;
                case 'T': {
                    const TLeg& leg = legs[s.Leg];
                    // "+" before a price written with its "-" is no number.
                    if (s.PlusSign && leg.Negative) return -1;
                    stack[top++] = s.MinusSign ? -leg.Value : leg.Value;
                    break;
                }
                case '~':
                    stack[top - 1] = -stack[top - 1];
                    break;
                default: {
                    const double b = stack[--top];
                    double& a = stack[top - 1];
                    a = s.Op == '+' ? a + b : s.Op == '-' ? a - b : s.Op == '*' ? a * b : a / b;
                }
            }
        }
        if (!std::isfinite(stack[0])) return -1;
        value = stack[0];
        return 0;
    }

  private:
    static constexpr int kMaxDepth = 160;
    struct TStep {
        char Op;  // 'n' number, 'T' leg price, '~' unary minus, or the operator
        int Leg = 0;
        bool PlusSign = false;
        bool MinusSign = false;
        double Value = 0;
    };
    // A leg price as the text parse reads it back: written with seven decimals.
    struct TLeg {
        double Value = 0;
        bool Negative = false;
        bool Write(double price) {
            if (!std::isfinite(price)) return false;
            Negative = std::signbit(price);
            // Below 1e8 the product is off by at most scaled x 2^-53, so unless it lies that
            // near a half the nearest integer is the seven-decimal rounding, and the quotient
            // reads back as strtod reads its text; printf's formatting costs more than the
            // rest of an evaluation.
            if (std::fabs(price) < 1e8) {
                const double scaled = std::fabs(price) * 1e7;
                const double whole = std::floor(scaled);
                const double fraction = scaled - whole;
                if (std::fabs(fraction - 0.5) > 1e-9 + scaled * 1e-15) {
                    Value = std::copysign((fraction > 0.5 ? whole + 1 : whole) / 1e7, price);
                    return true;
                }
            }
            char buf[32];
            const int n = std::snprintf(buf, sizeof(buf), "%.7lf", price);
            if (n < 0 || n >= static_cast<int>(sizeof(buf))) return false;
            Value = std::strtod(buf, nullptr);
            return true;
        }
    };

    char Peek(size_t ahead = 0) const { return m_Text[m_Pos + ahead]; }
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
    void Push(TStep step) {
        if (step.Op == 'n' || step.Op == 'T') {
            m_MaxDepth = std::max(m_MaxDepth, ++m_Depth);
        } else if (step.Op != '~') {
            --m_Depth;
        }
        m_Steps.push_back(step);
    }

    // number: an optional sign, then digits with an optional point and digits, or a leg.
    bool Number() {
        size_t p = m_Pos;
        const char sign = (Peek() == '+' || Peek() == '-') ? Peek() : '\0';
        if (sign != '\0') ++p;
        if (m_Text[p] == 'T') {
            TStep step{'T'};
            step.Leg = m_Text[p + 1] - '1';
            step.PlusSign = sign == '+';
            step.MinusSign = sign == '-';
            m_bUses[step.Leg] = true;
            m_Pos = p + 2;
            Push(step);
            return true;
        }
        if (!IsDigit(m_Text[p])) return false;
        while (IsDigit(m_Text[p])) ++p;
        if (m_Text[p] == '.' && IsDigit(m_Text[p + 1])) {
            ++p;
            while (IsDigit(m_Text[p])) ++p;
        }
        TStep step{'n'};
        step.Value = std::strtod(std::string(m_Text + m_Pos, m_Text + p).c_str(), nullptr);
        m_Pos = p;
        Push(step);
        return true;
    }
    // factor: a number, a bracketed expression, or a minus before a factor.
    bool Factor() {
        if (Number()) return true;
        if (Peek() == '(') {
            ++m_Pos;
            if (!Expression() || Peek() != ')') return false;
            ++m_Pos;
            return true;
        }
        if (Peek() == '-') {
            ++m_Pos;
            if (!Factor()) return false;
            Push(TStep{'~'});
            return true;
        }
        return false;
    }
    bool Term() {
        if (!Factor()) return false;
        while (Peek() == '*' || Peek() == '/') {
            const char op = Peek();
            ++m_Pos;
            if (!Factor()) return false;
            Push(TStep{op});
        }
        return true;
    }
    bool Expression() {
        if (!Term()) return false;
        while (Peek() == '+' || Peek() == '-') {
            const char op = Peek();
            ++m_Pos;
            if (!Term()) return false;
            Push(TStep{op});
        }
        return true;
    }

    std::vector<TStep> m_Steps;
    bool m_bUses[2] = {false, false};
    bool m_bParses = false;
    const char* m_Text = nullptr;  // while compiling
    size_t m_Pos = 0;
    int m_Depth = 0;
    int m_MaxDepth = 0;
};

// Each thread keeps the formulas it evaluates; a thread that meets many (the instrument
// dialog while the trader types) starts afresh now and then.
constexpr size_t kMaxKeptFormulas = 64;

}  // namespace

int EvaluatePriceFormula(const std::string& formula, double& value, double t1, double t2) {
    value = 0;
    if (formula.size() > kMaxFormulaLength) return -1;
    thread_local std::unordered_map<std::string, std::unique_ptr<CFormulaSteps>> kept;
    auto it = kept.find(formula);
    if (it == kept.end()) {
        if (kept.size() >= kMaxKeptFormulas) kept.clear();
        auto steps = std::make_unique<CFormulaSteps>();
        if (!steps->Compile(formula)) steps.reset();
        it = kept.emplace(formula, std::move(steps)).first;
    }
    if (!it->second) return EvaluateText(formula, value, t1, t2);
    return it->second->Evaluate(value, t1, t2);
}
