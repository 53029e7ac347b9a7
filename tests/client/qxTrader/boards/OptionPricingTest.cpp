/*
 * Checks the option pricing functions against an independent Black-Scholes model, textbook figures
 * and put-call parity. BlackScholes yields raw values, Greeks collects what OptionGreeks returns
 * and writes, and the tests divide the raw vega, theta and rho by 100 before comparing.
 * OptionPriceAt takes its rate as an argument, while OptionGreeks and ImpliedVolatility read the
 * process-wide g_dOptionRate, so a test must set that before calling them. The fixture restores
 * these shared parameters around each test. The last tests turn prices back into volatilities and
 * pin down when the search answers -1.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "boards/OptionPricing.h"

namespace {

constexpr int kCall = 1;
constexpr int kPut = 2;

// Reference model written here from the closed forms, with the exact normal distribution
// from erfc. Values are unscaled: vega, theta and rho per unit and per year.
double ExactCdf(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }
double Density(double x) { return std::exp(-0.5 * x * x) / std::sqrt(2.0 * M_PI); }

struct TReference {
    double price, delta, gamma, vega, theta, rho, probItm;
};

// Needs positive S, K, sigma and T: a zero sigma or T makes sd zero and divides by it. With S = K
// = 100, r = 0.05, sigma = 0.2 and T = 1, sd is 0.2, d1 is 0.07 / 0.2 = 0.35, d2 is 0.15, and the
// call comes to about 10.4506.
TReference BlackScholes(bool call, double S, double K, double r, double sigma, double T) {
    const double sd = sigma * std::sqrt(T);
    const double d1 = (std::log(S / K) + (r + 0.5 * sigma * sigma) * T) / sd;
    const double d2 = d1 - sd;
    const double disc = std::exp(-r * T);
    TReference v{};
    v.gamma = Density(d1) / (S * sd);
    v.vega = S * Density(d1) * std::sqrt(T);
    // Time decay is the same for a call and a put; only the interest term added to it below
    // changes sign.
    const double decay = -S * Density(d1) * sigma / (2 * std::sqrt(T));
    if (call) {
        v.price = S * ExactCdf(d1) - K * disc * ExactCdf(d2);
        v.delta = ExactCdf(d1);
        v.theta = decay - r * K * disc * ExactCdf(d2);
        v.rho = K * T * disc * ExactCdf(d2);
        v.probItm = ExactCdf(d2);
    } else {
        v.price = K * disc * ExactCdf(-d2) - S * ExactCdf(-d1);
        v.delta = ExactCdf(d1) - 1;
        v.theta = decay + r * K * disc * ExactCdf(-d2);
        v.rho = -K * T * disc * ExactCdf(-d2);
        v.probItm = ExactCdf(-d2);
    }
    return v;
}

// Has the fields of TReference but holds the board's scaled values, so vega, theta and rho of the
// two types differ by a factor of 100.
struct TGreeks {
    double price, delta, gamma, vega, theta, rho, probItm;
};

// The price is the return value and the rest arrives through reference arguments. Everything
// starts at zero, so a call that leaves its outputs alone shows up here as zeros.
TGreeks Greeks(int type, double sigma, double S, double K, double T) {
    TGreeks g{};
    g.price =
        OptionGreeks(type, sigma, S, K, T, g.delta, g.gamma, g.vega, g.theta, g.rho, g.probItm);
    return g;
}

// The model parameters are process-wide: each test starts from the program-start values.
class OptionPricing : public ::testing::Test {
  protected:
    // Resetting before and after means that neither an earlier suite nor a later one in the same
    // process sees rates or bounds changed here.
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset() {
        g_dOptionRate = 0.05;
        g_dIvLower = 0.05;
        g_dIvUpper = 0.5;
        g_dPricingEps = 0.0001;
    }
};

struct TMarket {
    double S, K, r, sigma, T;
};

// At, in and out of the money; index-, commodity- and fund-sized prices; long and short terms.
const TMarket kMarkets[] = {
    {100, 100, 0.05, 0.2, 1},
    {42, 40, 0.1, 0.2, 0.5},
    {49, 50, 0.05, 0.2, 20.0 / 52},
    {3500, 3000, 0.015, 0.17, 30.0 / 220},
    {3500, 4000, 0.015, 0.17, 90.0 / 220},
    {2.5, 2.7, 0.03, 0.25, 60.0 / 220},
    {100, 100, 0.0, 0.5, 0.01},
    {5200, 5200, 4.35 / 100, 0.15, 2.0},
};

}  // namespace

TEST_F(OptionPricing, NormalCdfFollowsTheExactDistributionWithinThePolynomialError) {
    // Abramowitz-Stegun 26.2.17 promises an absolute error below 7.5e-8.
    for (double x = -8; x <= 8; x += 0.01) {
        // The sum of 0.01 steps need not land exactly on zero, so zero gets its own check after
        // the loop.
        EXPECT_NEAR(NormalCdf(x), ExactCdf(x), 7.5e-8) << x;
        // Exact equality is fair because 1 - y has no rounding for y between 0.5 and 1, so the
        // mirrored tail must match to the last bit for both signs of x.
        EXPECT_EQ(NormalCdf(-x), 1 - NormalCdf(x)) << x;
    }
    // The polynomial is off by 5e-10 at zero, and the tolerance is tight enough that an exact 0.5
    // would fail.
    EXPECT_NEAR(NormalCdf(0), 0.5000000005, 1e-10);
    // exp(-800) underflows to zero in a double, so the far tails must be exactly 1 and 0.
    EXPECT_EQ(NormalCdf(40), 1.0);
    EXPECT_EQ(NormalCdf(-40), 0.0);
}

TEST_F(OptionPricing, MatchesTextbookValues) {
    // Worked examples of a standard derivatives textbook, to the digits it prints, and the
    // widely quoted S = K = 100, r = 5 %, sigma = 20 %, one year.
    struct {
        int type;
        TMarket m;
        // The tolerance is half a unit of the last printed digit: 0.005 for 4.76, 0.00005 for
        // 10.4506.
        double price, priceTol;
    } cases[] = {
        {kCall, {42, 40, 0.1, 0.2, 0.5}, 4.76, 0.005},
        {kPut, {42, 40, 0.1, 0.2, 0.5}, 0.81, 0.005},
        {kCall, {49, 50, 0.05, 0.2, 0.3846}, 2.40, 0.005},
        {kCall, {100, 100, 0.05, 0.2, 1}, 10.4506, 0.00005},
        {kPut, {100, 100, 0.05, 0.2, 1}, 5.5735, 0.00005},
    };
    for (const auto& c : cases) {
        g_dOptionRate = c.m.r;
        const TGreeks g = Greeks(c.type, c.m.sigma, c.m.S, c.m.K, c.m.T);
        EXPECT_NEAR(g.price, c.price, c.priceTol) << c.type << " S=" << c.m.S;
        EXPECT_NEAR(OptionPriceAt(c.type, c.m.S, c.m.K, c.m.r, c.m.sigma, c.m.T), c.price,
                    c.priceTol);
    }

    // The textbook's greeks of the 49 / 50 call; vega per point, theta and rho / 100.
    g_dOptionRate = 0.05;
    const TGreeks g = Greeks(kCall, 0.2, 49, 50, 0.3846);
    EXPECT_NEAR(g.delta, 0.522, 0.0005);
    EXPECT_NEAR(g.gamma, 0.066, 0.0005);
    EXPECT_NEAR(g.vega, 12.1 / 100, 0.05 / 100);
    EXPECT_NEAR(g.theta, -4.31 / 100, 0.005 / 100);
    EXPECT_NEAR(g.rho, 8.91 / 100, 0.005 / 100);
}

TEST_F(OptionPricing, CallsAndPutsMatchTheClosedFormsWithTheBoardsScalings) {
    for (const auto& m : kMarkets) {
        for (int type : {kCall, kPut}) {
            SCOPED_TRACE(::testing::Message() << (type == kCall ? "call" : "put") << " S=" << m.S
                                              << " K=" << m.K << " T=" << m.T);
            const TReference ref = BlackScholes(type == kCall, m.S, m.K, m.r, m.sigma, m.T);
            g_dOptionRate = m.r;
            const TGreeks g = Greeks(type, m.sigma, m.S, m.K, m.T);
            // Each use of the polynomial may be off by 7.5e-8.
            const double tol = 7.5e-8;
            // The two CDF terms are weighted by S and by at most K, so their errors add up to tol
            // * (S + K), which is 1.5e-5 for 100 / 100.
            EXPECT_NEAR(g.price, ref.price, tol * (m.S + m.K));
            EXPECT_NEAR(g.delta, ref.delta, tol);
            // Gamma and vega use the density and not the polynomial, so a tight relative tolerance
            // is enough.
            EXPECT_NEAR(g.gamma, ref.gamma, 1e-9 * ref.gamma + 1e-15);
            EXPECT_NEAR(g.vega, ref.vega / 100, 1e-9 * ref.vega);
            // The 1 in (1 + r) keeps the tolerance above zero for the market with a zero rate.
            EXPECT_NEAR(g.theta, ref.theta / 100, tol * m.K * (1 + m.r));
            EXPECT_NEAR(g.rho, ref.rho / 100, tol * m.K * m.T);
            EXPECT_NEAR(g.probItm, ref.probItm, tol);

            TOptionPricingInput in;
            in.nType = type;
            in.dS = m.S;
            in.dK = m.K;
            in.dRate = m.r;
            in.dT = m.T;
            // These functions take the rate from the input and not from g_dOptionRate; both hold
            // m.r here, so the results must be identical, not just close.
            EXPECT_EQ(OptionPrice(in, m.sigma), g.price);
            EXPECT_EQ(OptionDelta(in, m.sigma), g.delta);
            EXPECT_EQ(OptionTheta(in, m.sigma), g.theta);
            EXPECT_EQ(OptionRho(in, m.sigma), g.rho);
            EXPECT_EQ(OptionProbItm(in, m.sigma), g.probItm);
        }
    }
}

TEST_F(OptionPricing, PutCallParityHolds) {
    for (const auto& m : kMarkets) {
        const double call = OptionPriceAt(kCall, m.S, m.K, m.r, m.sigma, m.T);
        const double put = OptionPriceAt(kPut, m.S, m.K, m.r, m.sigma, m.T);
        // Volatility drops out of the difference: 10.4506 - 5.5735 = 4.8771 = 100 - 95.1229. The
        // factor 2 allows for the error of two prices.
        EXPECT_NEAR(call - put, m.S - m.K * std::exp(-m.r * m.T), 2 * 7.5e-8 * (m.S + m.K))
            << "S=" << m.S << " K=" << m.K;
    }
}

TEST_F(OptionPricing, AnyTypeOtherThanOneIsAPut) {
    for (int type : {0, 2, -1, 99}) {
        EXPECT_EQ(OptionPriceAt(type, 100, 100, 0.05, 0.2, 1),
                  OptionPriceAt(kPut, 100, 100, 0.05, 0.2, 1));
    }
}

TEST_F(OptionPricing, GreeksUseTheModelRate) {
    g_dOptionRate = 0.02;
    const TGreeks g = Greeks(kCall, 0.2, 100, 100, 1);
    // At 2 % the call is worth about 8.92 against 10.45 at the default 5 %, so ignoring the set
    // rate would miss the tolerance by far.
    EXPECT_NEAR(g.price, BlackScholes(true, 100, 100, 0.02, 0.2, 1).price, 2e-5);
}

TEST_F(OptionPricing, GreeksBelowTheLeastTermReturnZeroAndLeaveTheOutputs) {
    for (double T : {0.0, 0.00005, 0.0000999, -1.0}) {
        // Calls OptionGreeks directly because Greeks would zero the outputs; the sevens show that
        // nothing was written.
        TGreeks g{7, 7, 7, 7, 7, 7, 7};
        g.price = OptionGreeks(kCall, 0.2, 100, 100, T, g.delta, g.gamma, g.vega, g.theta, g.rho,
                               g.probItm);
        EXPECT_EQ(g.price, 0) << T;
        for (double v : {g.delta, g.gamma, g.vega, g.theta, g.rho, g.probItm}) EXPECT_EQ(v, 7);
    }
    // The limit itself is accepted: 0.0001 is priced while 0.0000999 is not.
    EXPECT_GT(Greeks(kCall, 0.2, 100, 100, 0.0001).price, 0);
}

TEST_F(OptionPricing, ImpliedVolatilityRecoversTheVolatilityOfAPrice) {
    const double sigmas[] = {0.06, 0.12, 0.17, 0.3, 0.45, 0.49};
    const struct {
        double S, K, T;
    } markets[] = {{100, 100, 1},
                   {100, 90, 0.5},
                   {100, 110, 0.25},
                   {3500, 3600, 60.0 / 220},
                   {2.5, 2.4, 120.0 / 220}};
    for (const auto& m : markets) {
        for (int type : {kCall, kPut}) {
            for (double sigma : sigmas) {
                // The rate must be the 0.05 set by the fixture, since ImpliedVolatility takes
                // none.
                const TReference ref = BlackScholes(type == kCall, m.S, m.K, 0.05, sigma, m.T);
                const double iv = ImpliedVolatility(type, ref.price, m.S, m.K, m.T);
                // The search stops once the price is within 1e-4 or the interval narrower
                // than 1e-4; a price tolerance turns into a volatility one through vega.
                EXPECT_NEAR(iv, sigma, 1e-4 + 1.1e-4 / ref.vega)
                    << (type == kCall ? "call" : "put") << " S=" << m.S << " K=" << m.K
                    << " sigma=" << sigma << " price=" << ref.price;
            }
        }
    }
}

TEST_F(OptionPricing, ImpliedVolatilityAtTheBoundsAndTheFirstStep) {
    // A price the first midpoint gives ends the search at once.
    EXPECT_EQ(ImpliedVolatility(kCall, OptionPriceAt(kCall, 100, 100, 0.05, 0.275, 1), 100, 100, 1),
              0.275);
    // Prices of the bounds themselves are reachable.
    for (int type : {kCall, kPut}) {
        for (double sigma : {0.05, 0.5}) {
            const double p = OptionPriceAt(type, 100, 105, 0.05, sigma, 0.5);
            EXPECT_NEAR(ImpliedVolatility(type, p, 100, 105, 0.5), sigma, 1e-4) << sigma;
        }
    }
    // The search follows the bounds the board sets.
    g_dIvLower = 0.3;
    g_dIvUpper = 0.9;
    const double p = OptionPriceAt(kPut, 100, 100, 0.05, 0.8, 1);
    EXPECT_NEAR(ImpliedVolatility(kPut, p, 100, 100, 1), 0.8, 1e-4);
    // A volatility of 0.2 fits the default bounds but lies below the new lower bound of 0.3.
    EXPECT_EQ(ImpliedVolatility(kPut, OptionPriceAt(kPut, 100, 100, 0.05, 0.2, 1), 100, 100, 1),
              -1);
}

TEST_F(OptionPricing, ImpliedVolatilityIsMinusOneWhenNoVolatilityFits) {
    // The bounds give prices of about 5.3 and 21.8, so the price of 10 used below is reachable and
    // those rows fail because of their other values.
    const double atLower = OptionPriceAt(kCall, 100, 100, 0.05, 0.05, 1);
    const double atUpper = OptionPriceAt(kCall, 100, 100, 0.05, 0.5, 1);
    // Comparisons with NaN are false, so a check such as T < limit alone would let it through.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        int type;
        double price, S, K, T;
    } cases[] = {
        {kCall, 10, 100, 100, 0.00005},        // expiry too close
        {kCall, 10, 100, 100, 0},              //
        {kCall, 0, 100, 100, 1},               // no trade yet: price 0
        {kCall, -3, 100, 100, 1},              //
        {kCall, atLower - 0.01, 100, 100, 1},  // cheaper than the lower bound allows
        {kCall, atUpper + 0.01, 100, 100, 1},  // dearer than the upper bound allows
        {kCall, 150, 100, 100, 1},             // above the underlying
        {kPut, 0.001, 100, 150, 1},            // below the intrinsic value of a deep put
        {kCall, nan, 100, 100, 1},             //
        {kCall, inf, 100, 100, 1},             //
        {kCall, 10, 0, 100, 1},                // no underlying price
        {kCall, 10, 100, 100, nan},            //
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ImpliedVolatility(c.type, c.price, c.S, c.K, c.T), -1)
            << c.type << " price=" << c.price << " S=" << c.S << " K=" << c.K << " T=" << c.T;
    }
}
