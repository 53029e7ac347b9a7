/*
 * Prices options with the Black-Scholes formulas for a European option without dividends, derives
 * the sensitivities and finds the volatility that matches a market price. Each formula starts from
 * d1 and d2, which are combined with the normal distribution and the discounted strike. The rate,
 * the volatility bounds and the tolerance are shared settings, read at the start of a calculation;
 * the pricing formulas themselves see only their arguments.
 */
#include "boards/OptionPricing.h"

#include <cmath>

std::atomic<double> g_dOptionRate{0.05};
std::atomic<double> g_dIvLower{0.05};
std::atomic<double> g_dIvUpper{0.5};
std::atomic<double> g_dPricingEps{0.0001};

namespace {

// Relaxed order is enough because each setting is a number on its own and publishes no other data.
double Load(const std::atomic<double>& v) { return v.load(std::memory_order_relaxed); }

// Density of the standard normal distribution.
double Phi(double x) { return std::exp(-x * x / 2) / std::pow(6.283185307179586, 0.5); }

// d2 by its own formula rather than as d1 - sigma * sqrt(T); the two differ in the last bits.
double D1(const TOptionPricingInput& in, double sigma) {
    // Spot, strike, time and sigma must be above zero for the logarithm and the division. With
    // spot and strike 100, rate 0.05, sigma 0.2 and time 1, this is 0.07 / 0.2 = 0.35, and D2
    // gives 0.03 / 0.2 = 0.15.
    return (std::log(in.dS / in.dK) + (in.dRate + sigma * sigma / 2) * in.dT) /
           (sigma * std::sqrt(in.dT));
}

double D2(const TOptionPricingInput& in, double sigma) {
    return (std::log(in.dS / in.dK) + (in.dRate - sigma * sigma / 2) * in.dT) /
           (sigma * std::sqrt(in.dT));
}

// Any type other than 1 is priced as a put.
bool IsCall(const TOptionPricingInput& in) { return in.nType == 1; }

}  // namespace

double NormalCdf(double x) {
    // The polynomial holds for x from 0 up; negative values use the curve's symmetry, with a
    // single recursion.
    if (x < 0) return 1 - NormalCdf(-x);
    const double k = 1 / (1 + 0.2316419 * x);
    const double poly =
        ((((1.330274429 * k - 1.821255978) * k + 1.781477937) * k - 0.356563782) * k + 0.31938153) *
        k;
    return 1 - Phi(x) * poly;
}

double OptionPrice(const TOptionPricingInput& in, double sigma) {
    const double d1 = D1(in, sigma);
    const double d2 = D2(in, sigma);
    const double discK = in.dK * std::exp(-in.dRate * in.dT);
    if (IsCall(in)) return in.dS * NormalCdf(d1) - discK * NormalCdf(d2);
    return discK * NormalCdf(-d2) - in.dS * NormalCdf(-d1);
}

double OptionDelta(const TOptionPricingInput& in, double sigma) {
    const double n1 = NormalCdf(D1(in, sigma));
    // A call delta of 0.6 means a put delta of -0.4 at the same strike.
    return IsCall(in) ? n1 : n1 - 1;
}

double OptionTheta(const TOptionPricingInput& in, double sigma) {
    const double d1 = D1(in, sigma);
    const double d2 = D2(in, sigma);
    const double decay = in.dS * Phi(d1) * sigma / (2 * std::sqrt(in.dT));
    const double rDiscK = in.dRate * in.dK * std::exp(-in.dRate * in.dT);
    if (IsCall(in)) return (-decay - rDiscK * NormalCdf(d2)) / 100;
    return (rDiscK * NormalCdf(-d2) - decay) / 100;
}

double OptionRho(const TOptionPricingInput& in, double sigma) {
    const double d2 = D2(in, sigma);
    const double kTDisc = in.dK * in.dT * std::exp(-in.dRate * in.dT);
    // Divided by 100, this is the price change for one percentage point of rate; vega is scaled
    // alike for volatility.
    if (IsCall(in)) return kTDisc * NormalCdf(d2) / 100;
    return -kTDisc * NormalCdf(-d2) / 100;
}

double OptionProbItm(const TOptionPricingInput& in, double sigma) {
    const double d2 = D2(in, sigma);
    return IsCall(in) ? NormalCdf(d2) : NormalCdf(-d2);
}

double OptionGreeks(int nType, double sigma, double S, double K, double T, double& delta,
                    double& gamma, double& vega, double& theta, double& rho, double& probItm) {
    // Too close to expiry the divisions by the root of T break down. The result is then 0 and the
    // output arguments are not written, so callers must set them beforehand.
    if (T < Load(g_dPricingEps)) return 0;
    TOptionPricingInput in;
    in.nType = nType;
    in.dS = S;
    in.dK = K;
    in.dRate = Load(g_dOptionRate);
    in.dT = T;
    delta = OptionDelta(in, sigma);
    const double d1 = D1(in, sigma);
    const double phi1 = Phi(d1);
    gamma = phi1 / (sigma * S * std::sqrt(T));
    vega = phi1 * S * std::sqrt(T) / 100;
    theta = OptionTheta(in, sigma);
    rho = OptionRho(in, sigma);
    probItm = OptionProbItm(in, sigma);
    return OptionPrice(in, sigma);
}

// Has no check on T; callers keep it above zero, as ImpliedVolatility does.
double OptionPriceAt(int nType, double S, double K, double r, double sigma, double T) {
    TOptionPricingInput in;
    in.nType = nType;
    in.dS = S;
    in.dK = K;
    in.dRate = r;
    in.dT = T;
    return OptionPrice(in, sigma);
}

double ImpliedVolatility(int nType, double marketPrice, double S, double K, double T) {
    const double eps = Load(g_dPricingEps);
    if (T < eps) return -1;
    const double r = Load(g_dOptionRate);
    double lo = Load(g_dIvLower);
    double hi = Load(g_dIvUpper);
    // The price rises with the volatility, so the bounds' prices are the reachable range.
    // A price outside it (or a zero, negative or undefined one) has no volatility within
    // the bounds; the search would end at a bound and the board would show that as one.
    const double pLo = OptionPriceAt(nType, S, K, r, lo, T);
    const double pHi = OptionPriceAt(nType, S, K, r, hi, T);
    // Written as a negated condition so that a NaN, which fails every comparison, is also turned
    // away with -1.
    if (!(marketPrice > 0 && marketPrice >= pLo - eps && marketPrice <= pHi + eps)) return -1;
    double mid = (lo + hi) / 2;
    double p = OptionPriceAt(nType, S, K, r, mid, T);
    // Bisection: with bounds 0.05 and 0.5 the first guess is 0.275, and a higher market price
    // moves the next to 0.3875. It stops once the price or the interval is within eps, at most 13
    // rounds with the default settings.
    do {
        if (marketPrice > p) lo = mid;
        if (marketPrice < p) hi = mid;
        mid = (lo + hi) / 2;
        p = OptionPriceAt(nType, S, K, r, mid, T);
    } while (std::fabs(p - marketPrice) > eps && hi - lo > eps);
    return mid;
}
