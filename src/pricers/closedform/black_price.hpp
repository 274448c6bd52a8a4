// black_price: the undiscounted Black call or put of the FX and equity option pricers,
// written once over Scalar. Over Dual it is BrownianMotion's closed form, one tape node;
// over double the same number from the plain form of that formula, bit for bit.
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

}  // namespace corvane
