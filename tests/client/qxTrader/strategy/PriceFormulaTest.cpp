#include <glog/logging.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "strategy/CustomArbitrageApiImpl.h"
#include "strategy/PriceFormula.h"

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNan = std::numeric_limits<double>::quiet_NaN();

struct TFormulaCase {
    std::string text;
    double t1, t2;
    int rc;
    double value;
};

void ExpectEvaluates(const TFormulaCase& c) {
    double value = 99;
    EXPECT_EQ(EvaluatePriceFormula(c.text, value, c.t1, c.t2), c.rc)
        << '"' << c.text << "\" T1=" << c.t1 << " T2=" << c.t2;
    EXPECT_DOUBLE_EQ(value, c.value) << '"' << c.text << "\" T1=" << c.t1 << " T2=" << c.t2;
}

// Collects the error lines logged while it lives.
class CErrorLog : public google::LogSink {
  public:
    CErrorLog() { google::AddLogSink(this); }
    ~CErrorLog() override { google::RemoveLogSink(this); }
    void send(google::LogSeverity severity, const char* /*full*/, const char* base, int /*line*/,
              const google::LogMessageTime& /*time*/, const char* message, size_t len) override {
        if (severity != google::GLOG_ERROR) return;
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Lines.push_back(std::string(base) + ": " + std::string(message, len));
    }
    std::vector<std::string> Lines() {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Lines;
    }

  private:
    std::mutex m_Mutex;
    std::vector<std::string> m_Lines;
};

}  // namespace

TEST(PriceFormula, EvaluatesTheGrammar) {
    const TFormulaCase cases[] = {
        // legs and grouping
        {"T1-T2", 3512, 3400, 0, 112},
        {"(T1+T2)/2", 1, 4, 0, 2.5},
        {"-T1*2", 3, 0, 0, -6},
        {"T1-T2-1", 5, 3, 0, 1},
        {"T1/T2/2", 8, 2, 0, 2},
        {"T2-T1", 1, 2, 0, 1},
        {"T1*T1-T2", 3, 4, 0, 5},
        {"2*T1-3*T2", 10.5, 2.25, 0, 14.25},
        // precedence and brackets
        {"1+2*3", 0, 0, 0, 7},
        {"(1+2)*3", 0, 0, 0, 9},
        {"2*3+4*5", 0, 0, 0, 26},
        {"12/4*3", 0, 0, 0, 9},
        {"((2))", 0, 0, 0, 2},
        {"2*(3-(4-5))", 0, 0, 0, 8},
        // unary minus and signed numbers
        {"-(T1+T2)", 1, 2, 0, -3},
        {"--T1", 3, 0, 0, 3},
        {"-(-3)", 0, 0, 0, 3},
        {"2*-3", 0, 0, 0, -6},
        {"+3", 0, 0, 0, 3},
        {"1++2", 0, 0, 0, 3},
        // a negative leg price gives "--" and "+-"
        {"T1-T2", 5, -3, 0, 8},
        {"T1+T2", 5, -3, 0, 2},
        {"T2*T1", 2, -1.5, 0, -3},
        {"-T1", -4, 0, 0, 4},
        // number forms, with the leg price written to seven decimals
        {"1.5e2", 0, 0, 0, 150},
        {"2E-1", 0, 0, 0, 0.2},
        {"1e+2", 0, 0, 0, 100},
        {"T1", 0.123456789, 0, 0, 0.1234568},
        {"T1", 1e22, 0, 0, 1e22},
        // blanks between tokens and around the text
        {"T1 - T2", 3512, 3400, 0, 112},
        {"  ( T1 + T2 ) / 2 \t\n", 1, 4, 0, 2.5},
        // a result that is not a number is refused: division by zero, overflow, NaN
        {"T1/(T2-T2)", 1, 3, -1, 0},
        {"-T1/(T2-T2)", 1, 3, -1, 0},
        {"T1/(T2-T2)", 0, 3, -1, 0},
        {"T1/T2", 1, 0, -1, 0},
        {"T1*T2*T1*T2*T1*T2*T1*T2*T1*T2*T1*T2*T1*T2*T1", 1e22, 1e22, -1, 0},
        {"1e308*10", 0, 0, -1, 0},
        {"-1e308-1e308", 0, 0, -1, 0},
        {"1e400", 0, 0, -1, 0},
        {"1/(T1-T1)-1/(T1-T1)", 2, 0, -1, 0},
        {"0*(1/(T1-T1))", 2, 0, -1, 0},
        // an infinite step that ends finite is still a number
        {"1/(1/(T1-T1))", 2, 0, 0, 0},
        {"1e308*10-1e308*10+1", 0, 0, -1, 0},
        {"T1/T2", 0, -3, 0, 0},
        {"1e308+1e307", 0, 0, 0, 1.1e308},
        // refused: value 0
        {"T1-", 1, 2, -1, 0},
        {"(T1", 1, 2, -1, 0},
        {"T1)", 1, 2, -1, 0},
        {"", 1, 2, -1, 0},
        {"   ", 1, 2, -1, 0},
        {"5.", 0, 0, -1, 0},
        {".5", 0, 0, -1, 0},
        {"2e", 0, 0, -1, 0},
        {"1 2", 0, 0, -1, 0},
        {"1 .5", 0, 0, -1, 0},
        {"- 1 e2", 0, 0, -1, 0},
        {"()", 0, 0, -1, 0},
        {"*1", 0, 0, -1, 0},
        {"1**2", 0, 0, -1, 0},
        {"T3", 1, 2, -1, 0},
        {"T1T2", 1, 2, -1, 0},
        {"T1x", 1, 2, -1, 0},
        {"T1,T2", 1, 2, -1, 0},
        {"max(T1,T2)", 1, 2, -1, 0},
        {"\xD6\xD0", 1, 2, -1, 0},
    };
    for (const auto& c : cases) ExpectEvaluates(c);
}

TEST(PriceFormula, RefusesLegPricesThatCannotBeWritten) {
    // A leg price is written with seven decimals into a 32-character buffer; one that is not
    // a number or too long for it fails the evaluation instead of overrunning the buffer.
    const TFormulaCase cases[] = {
        {"T1-T2", kNan, 1, -1, 0},
        {"T1-T2", 1, kNan, -1, 0},
        {"T1-T2", kInf, 1, -1, 0},
        {"T1-T2", 1, -kInf, -1, 0},
        {"T1-T2", 2e23, 1, -1, 0},
        {"T1-T2", 1, 1e300, -1, 0},
        {"T1-T2", -1e22, 1, -1, 0},  // the sign makes it one character too long
        {"T1-T2", 9e22, 0, 0, 9e22},
        {"T1-T2", -9e21, 0, 0, -9e21},
        // only the legs the formula names are written
        {"T2*2", kNan, 3, 0, 6},
        {"T1*2", 3, kInf, 0, 6},
    };
    for (const auto& c : cases) ExpectEvaluates(c);
}

TEST(PriceFormula, RefusesOverlongTextsInsteadOfOverflowingTheStack) {
    const std::string deep = std::string(20000, '(') + "T1" + std::string(20000, ')');
    const std::string minuses = std::string(20000, '-') + "T1";
    std::string chain = "T1";
    while (chain.size() <= 20000) chain += "-1";
    for (const std::string& text : {deep, minuses, chain}) ExpectEvaluates({text, 1, 0, -1, 0});

    // Up to 256 characters still evaluate.
    std::string longest = "T1";
    while (longest.size() + 2 <= 256) longest += "+1";
    ASSERT_EQ(longest.size(), 256u);
    ExpectEvaluates({longest, 1, 0, 0, 1 + 127});
    const std::string nested = std::string(127, '(') + "T1" + std::string(127, ')');
    ExpectEvaluates({nested, 5, 0, 0, 5});
    ExpectEvaluates({longest + "1", 1, 0, -1, 0});
}

// A formula of the checked form is parsed once and kept; any other text (a trailing blank is
// enough) is parsed anew each time. Both must give the same result and code for every price,
// signs, rounding to seven decimals and unwritable prices included.
TEST(PriceFormula, AFormulaParsedOnceEvaluatesAsItsText) {
    const std::string formulas[] = {
        std::string("T1-T2\0", 6), std::string("T1\0-T2", 6), std::string("\0T1", 3),
        "T1-T2", "T2-T1", "(T1+T2)/2", "-T1*2", "T1-T2-1", "T1/T2/2", "2*T1-3*T2", "-(T1+T2)",
        "--T1", "---T2", "+T1", "+T1-+T2", "1++T2", "(+T1)", "-+T1", "T1--T2", "T1+-T2", "2*-T1",
        "T1*-(T2)", "-(-(T1))", "((T1))", "T1/(T2-T2)", "1/(1/(T1-T1))", "T1*T1*T1*T1*T1*T1",
        "0.5*T1+1.25", "1.5.2", "T1-", "(T1", "T1)", "()", "*T1", "T1**T2", "", "5.", ".5",
        "T1*2-T2/2", "(T1-T2)*(T1+T2)", "-(1)*T2", "12/4*T1", "T1-T2*1.5",
    };
    const std::vector<double> fixed = {0, -0.0, 3512, -3400, 0.123456789, -0.00000004, 0.00000005, -0.00000015,
                                  1.00000025, 3500.12345675, 99999999.99999995, 1e8, -1e8 - 0.5, 1e22, -9e21,
                                  2e23, std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN()};
    // Prices on and near the seven-decimal halves, and of every size.
    std::vector<double> prices = fixed;
    std::mt19937_64 random(46);
    for (int i = 0; i < 40; ++i) {
        const double scale = std::pow(10.0, static_cast<int>(random() % 17) - 8);
        const double price = static_cast<double>(random() % 2000000001) * scale - 1e9 * scale;
        prices.push_back(price);
        prices.push_back(std::round(price * 1e7) / 1e7 + 0.5e-7);
        prices.push_back(std::nextafter(price, 0.0));
    }
    for (const std::string& formula : formulas) {
        for (double t1 : prices) {
            for (double t2 : fixed) {
                double kept = 99;
                double parsed = 98;
                const int keptRc = EvaluatePriceFormula(formula, kept, t1, t2);
                const int parsedRc = EvaluatePriceFormula(formula + " ", parsed, t1, t2);
                SCOPED_TRACE(::testing::Message() << '"' << formula << "\" T1=" << t1 << " T2=" << t2);
                EXPECT_EQ(keptRc, parsedRc);
                EXPECT_EQ(std::signbit(kept), std::signbit(parsed));
                EXPECT_TRUE(kept == parsed) << kept << " " << parsed;
            }
        }
    }
}

TEST(PriceFormula, EightThreadsEvaluateAtOnce) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 400;
    std::vector<int> wrong(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &wrong] {
            for (int i = 0; i < kRounds; ++i) {
                const double t1 = 3000 + t * 100 + i;
                const double t2 = 2000 + i * 0.5;
                const struct {
                    const char* text;
                    double value;
                } cases[] = {
                    {"T1-T2", t1 - t2}, {"(T1+T2)/2", (t1 + t2) / 2}, {"-T1*2+T2", -t1 * 2 + t2}};
                for (const auto& c : cases) {
                    double v = 0;
                    if (EvaluatePriceFormula(c.text, v, t1, t2) != 0 || v != c.value) ++wrong[t];
                }
                double v = 1;
                if (EvaluatePriceFormula("T1-", v, t1, t2) != -1 || v != 0) ++wrong[t];
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

TEST(CheckPriceFormula, AcceptsOnlyFormulasWithTheBidBelowTheAsk) {
    const char* const kOrder =
        "CustomArbitrageApiImpl.cpp: "
        "套利合约价格公式价格计算结果必须保证买价小于卖价。价格计算公式:";
    const char* const kBid =
        "CustomArbitrageApiImpl.cpp: 计算套利合约价格公式中 买价 失败。价格计算公式:";
    const struct {
        std::string formula;
        char direction;
        bool accepted;
        const char* log;  // the error line's start, the formula follows; null: no line
    } cases[] = {
        {"T1-T2", '+', true, nullptr},
        {"T1-T2", '-', false, kOrder},
        {"T2-T1", '-', true, nullptr},
        {"T2-T1", '+', false, kOrder},
        {"T1-T2", '0', false, kOrder},  // any direction but '+' quotes the other way
        {"(T1-T2)*2", '+', true, nullptr},
        {"T1-T2*1.5", '+', true, nullptr},
        {"T1*2-T2/2", '+', true, nullptr},
        {"-T2+T1", '+', true, nullptr},
        {"T1+T2", '+', false, kOrder},       // bid 5 equals ask 5
        {"T1/(T2-T2)", '+', false, kBid},  // a division by zero gives no bid
        {"T1-", '+', false, kBid},
        {"(T1-T2", '+', false, kBid},
        {"T1.5-T2", '+', false, kBid},
        {"T1-T2)", '-', false, kBid},
        // refused by the character scan, without a log line
        {"", '+', false, nullptr},
        {"T1 - T2", '+', false, nullptr},
        {"T3-T1", '+', false, nullptr},
        {"T-T2", '+', false, nullptr},
        {"T1-T", '+', false, nullptr},
        {"T1T2", '+', false, nullptr},
        {"2T1-T2", '+', false, nullptr},
        {"T12-T2", '+', false, nullptr},
        {"T1x-T2", '+', false, nullptr},
        {"T1,T2", '+', false, nullptr},
        {"t1-t2", '+', false, nullptr},
        {"T1-T2\xD6\xD0", '+', false, nullptr},
        {std::string("T1-T2\0", 6), '+', false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << '"' << c.formula << "\" " << c.direction);
        CErrorLog log;
        EXPECT_EQ(CCustomArbitrageApiImpl::CheckPriceFormula(c.formula, c.direction), c.accepted);
        const std::vector<std::string> lines = log.Lines();
        if (c.log == nullptr) {
            EXPECT_TRUE(lines.empty()) << lines.front();
        } else {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines.front(), c.log + c.formula);
        }
    }
}
