// The undiscounted option prices of the closed-form pricers, written once over Scalar:
// Black's (FX and equity options, caplets on a lognormal surface) and Bachelier's (caplets
// on a normal surface). Over Dual each is the AD form of option_formulas, one tape node;
// over double the same number from its plain form, bit for bit.
//
//   const T black = black_price<T>(forward, volatility, strike, time, /*is_call=*/true);
#pragma once

#include <concepts>

#include "ad/scalar.hpp"
#include "models/brownian_motion.hpp"
#include "models/option_formulas.hpp"

namespace corvane {

// The Black formula's CvErrors unchanged, in its order.
template <Scalar T>
T black_price(const T& forward, const T& volatility, double strike, double time, bool is_call) {
  if constexpr (std::same_as<T, Dual>) {
    return BrownianMotion::closed_form_price(forward, volatility, strike, time, is_call);
  } else {
    return is_call ? black_call_ad_value(forward, strike, volatility, time)
                   : black_put_ad_value(forward, strike, volatility, time);
  }
}

// The Bachelier formula's CvErrors unchanged, in its order; `volatility` is absolute.
template <Scalar T>
T bachelier_price(const T& forward, const T& volatility, double strike, double time, bool is_call) {
  if constexpr (std::same_as<T, Dual>) {
    return is_call ? bachelier_call_ad(forward, strike, volatility, time)
                   : bachelier_put_ad(forward, strike, volatility, time);
  } else {
    return is_call ? bachelier_call_ad_value(forward, strike, volatility, time)
                   : bachelier_put_ad_value(forward, strike, volatility, time);
  }
}

}  // namespace corvane
