/*
 * Prices options by handing off to the call or put Black formula.
 */
#include "models/brownian_motion.hpp"

#include "models/option_formulas.hpp"

namespace corvane {

Dual BrownianMotion::closed_form_price(const Dual& forward, const Dual& volatility, double strike, double time,
                                       bool is_call) {
  // The formulas take strike before volatility, the reverse of this signature.
  return is_call ? black_call_ad(forward, strike, volatility, time) : black_put_ad(forward, strike, volatility, time);
}

}  // namespace corvane
