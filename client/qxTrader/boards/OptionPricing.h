#pragma once

#include <atomic>

// Black-Scholes values of European options on an underlying without dividends, as the
// option board shows them. Vega is per volatility point; theta and rho are the yearly
// derivatives divided by 100; delta and gamma are unscaled.

// Model parameters, set by the option board when its underlying changes and read by every
// evaluation here. Atomic so that a change from the UI thread is no data race with the
// board's quote thread; an evaluation reads each of them once.
extern std::atomic<double> g_dOptionRate;  // risk-free rate per year, continuous
extern std::atomic<double> g_dIvLower;     // lower bound of the implied-volatility search
extern std::atomic<double> g_dIvUpper;     // upper bound of the implied-volatility search
extern std::atomic<double> g_dPricingEps;  // least time to expiry, price tolerance, search width

struct TOptionPricingInput {
    int nType = 1;     // 1 call, any other value put
    double dS = 0;     // underlying price
    double dK = 0;     // strike price
    double dRate = 0;  // risk-free rate
    double dT = 0;     // time to expiry in years
};

// Cumulative standard normal distribution (Abramowitz-Stegun 26.2.17, error below 1e-7).
double NormalCdf(double x);

double OptionPrice(const TOptionPricingInput& in, double sigma);
double OptionDelta(const TOptionPricingInput& in, double sigma);
double OptionTheta(const TOptionPricingInput& in, double sigma);
double OptionRho(const TOptionPricingInput& in, double sigma);
// Risk-neutral probability of ending in the money: N(d2) for a call, N(-d2) for a put.
double OptionProbItm(const TOptionPricingInput& in, double sigma);

// All values at once with r = g_dOptionRate; returns the price. When T is below
// g_dPricingEps it returns 0 and leaves the outputs as they were.
double OptionGreeks(int nType, double sigma, double S, double K, double T, double& delta,
                    double& gamma, double& vega, double& theta, double& rho, double& probItm);

// The price of OptionPrice with every input passed explicitly.
double OptionPriceAt(int nType, double S, double K, double r, double sigma, double T);

// Volatility implied by a market price, by bisection between g_dIvLower and g_dIvUpper
// with r = g_dOptionRate. Returns -1 when T is below g_dPricingEps, when the market price
// is not positive, or when no volatility between the bounds gives it (within the tolerance).
double ImpliedVolatility(int nType, double marketPrice, double S, double K, double T);
