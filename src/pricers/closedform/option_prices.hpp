// The undiscounted option prices of the closed-form pricers, written once over Scalar:
// Black's (FX and equity options, caplets on a lognormal surface) and Bachelier's (caplets
// on a normal surface). Over Dual each is the AD form of option_formulas, one tape node,
// and a strike that follows the forward (Atm, Relative) adds one more carrying the price's
// slope in the strike; over double the same number from its plain form, bit for bit.
//
//   const T black = black_price<T>(forward, volatility, strike, time, /*is_call=*/true);
#pragma once

#include <concepts>

#include "ad/scalar.hpp"
#include "models/brownian_motion.hpp"
#include "models/option_formulas.hpp"

namespace corvane {

// The slope of the undiscounted price in the strike at plain inputs that the price's own
// checks passed: -N(d2) for a Black call and N(-d2) for a put, -N(d) and N(-d) for
// Bachelier's; at a total volatility of 0 the limits of the intrinsic value, half at the
// money.
double black_strike_slope(double forward, double strike, double volatility, double time, bool is_call);
double bachelier_strike_slope(double forward, double strike, double volatility, double time, bool is_call);

// `price` with the strike's move on the tape: its value unchanged, the strike's derivative
// times `slope` added. A strike off the tape (a fixed level) leaves it as it is.
Dual with_strike_move(const Dual& price, double slope, const Dual& strike);

// The Black formula's CvErrors unchanged, in its order.
template <Scalar T>
T black_price(const T& forward, const T& volatility, const T& strike, double time, bool is_call) {
  if constexpr (std::same_as<T, Dual>) {
    const Dual price = BrownianMotion::closed_form_price(forward, volatility, strike.value(), time, is_call);
    if (!strike.has_node()) return price;
    return with_strike_move(
        price, black_strike_slope(forward.value(), strike.value(), volatility.value(), time, is_call), strike);
  } else {
    return is_call ? black_call_ad_value(forward, strike, volatility, time)
                   : black_put_ad_value(forward, strike, volatility, time);
  }
}

// The Bachelier formula's CvErrors unchanged, in its order; `volatility` is absolute.
template <Scalar T>
T bachelier_price(const T& forward, const T& volatility, const T& strike, double time, bool is_call) {
  if constexpr (std::same_as<T, Dual>) {
    const Dual price = is_call ? bachelier_call_ad(forward, strike.value(), volatility, time)
                               : bachelier_put_ad(forward, strike.value(), volatility, time);
    if (!strike.has_node()) return price;
    return with_strike_move(
        price, bachelier_strike_slope(forward.value(), strike.value(), volatility.value(), time, is_call), strike);
  } else {
    return is_call ? bachelier_call_ad_value(forward, strike, volatility, time)
                   : bachelier_put_ad_value(forward, strike, volatility, time);
  }
}

}  // namespace corvane
