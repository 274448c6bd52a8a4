// BrownianMotion: the lognormal spot model. The equity and FX option pricers price with its
// closed form, the Black formula on the forward; nothing here discounts.
//
//   const Dual call = BrownianMotion::closed_form_price(forward, volatility, 1.10, 0.5, true);
#pragma once

#include "ad/dual.hpp"

namespace corvane {

class BrownianMotion {
 public:
  // The undiscounted Black call (is_call) or put on `forward` struck at `strike`, with
  // `time` in years; recorded on the calling thread's tape with inputs forward and
  // volatility. The Black formula's CvErrors unchanged ("strike must be positive", "time to
  // expiry must be positive", ...).
  static Dual closed_form_price(const Dual& forward, const Dual& volatility, double strike, double time,
                                bool is_call);
};

}  // namespace corvane
