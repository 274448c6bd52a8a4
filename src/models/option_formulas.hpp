// Closed-form option formulas shared by calibrations and pricers: the Black (lognormal)
// and Bachelier (normal) call prices on plain numbers, and the Black and Bachelier calls
// and puts over Dual, whose forward and volatility carry sensitivities. Prices are
// undiscounted and per unit notional; arguments always come as forward, strike,
// volatility, time in years.
//
//   const double call = black_call(100.0, 95.0, 0.2, 1.5);
//   const Dual put = black_put_ad(forward, 95.0, volatility, 1.5);
//   const double same = black_put_ad_value(forward.value(), 95.0, volatility.value(), 1.5);  // put.value()
#pragma once

#include <utility>

#include "ad/dual.hpp"

namespace corvane {

// Every function throws CvError::InvalidValue naming the argument at the first failed
// check, in this order: "strike must be positive" (Black), "time to expiry must be
// positive", "volatility must be positive" (plain forms), then "forward must be finite",
// "forward must be non-negative" (Black), "strike must be finite", "volatility must be
// finite", "volatility must be non-negative" (AD forms), "time to expiry must be finite",
// and for Bachelier "volatility * sqrt(time to expiry) must be finite", "forward - strike
// must be finite". So no price is ever NaN.

// (d1, d2) = (ln(F/K)/(sigma sqrt T) + sigma sqrt T / 2, d1 - sigma sqrt T). A total
// volatility sigma sqrt T that underflows to 0 or overflows gives the limits: d1 = d2 =
// +-inf, or 0 at the money, for 0; d1 = +inf, d2 = -inf for an overflow.
std::pair<double, double> d1_d2(double forward, double strike, double volatility, double time);

// F N(d1) - K N(d2); a zero forward is worth 0.
double black_call(double forward, double strike, double volatility, double time);

// (F - K) N(d) + v phi(d) with v = sigma sqrt T and d = (F - K)/v; any strike is valid.
// Checks time, volatility, then the finiteness of each argument, then refuses finite
// inputs whose v or F - K leave the doubles ("volatility * sqrt(time to expiry) must be
// finite", "forward - strike must be finite").
double bachelier_call(double forward, double strike, double volatility, double time);

// d1 and d2 over Dual, each one node with inputs forward and volatility. Where they are
// not finite (zero or infinite total volatility, a zero forward) or their slopes are not
// (d1 at the money with zero volatility) they are the limits above, as constants.
std::pair<Dual, Dual> d1_d2_ad(const Dual& forward, double strike, const Dual& volatility, double time);

// The Black call and put over Dual, each recorded as one node on the calling thread's
// tape with inputs forward and volatility (none when the tape does not record). A zero
// volatility is legal: the price is then the intrinsic value, and the sensitivities are
// their limits as the volatility falls to 0: d/dF 1 or 0 for the call (-1 or 0 for the
// put), 1/2 (-1/2) at the money, and d/dsigma 0, or sqrt(T) F phi(0) at the money.
Dual black_call_ad(const Dual& forward, double strike, const Dual& volatility, double time);
Dual black_put_ad(const Dual& forward, double strike, const Dual& volatility, double time);

// The Bachelier call and put over Dual, each one node with inputs forward and volatility
// (an absolute volatility); any forward and strike are valid, negative ones included. A
// zero volatility is legal, with the limits of the Black forms: the intrinsic value, d/dF
// 1 or 0 for the call (-1 or 0 for the put), 1/2 (-1/2) at the money, and d/dsigma 0, or
// sqrt(T) phi(0) at the money.
Dual bachelier_call_ad(const Dual& forward, double strike, const Dual& volatility, double time);
Dual bachelier_put_ad(const Dual& forward, double strike, const Dual& volatility, double time);

// The values of the four AD forms above on plain numbers, bit for bit, with their checks
// and their zero-volatility limits, and nothing recorded: for a valuation that asks no
// sensitivities, so the Black forms skip the curvatures the AD forms carry. black_call_ad_value(F, K, sigma, T) == black_call_ad(F, K, sigma, T).value().
double black_call_ad_value(double forward, double strike, double volatility, double time);
double black_put_ad_value(double forward, double strike, double volatility, double time);
double bachelier_call_ad_value(double forward, double strike, double volatility, double time);
double bachelier_put_ad_value(double forward, double strike, double volatility, double time);

}  // namespace corvane
