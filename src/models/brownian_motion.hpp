// BrownianMotion: the lognormal spot model. The equity and FX option pricers price with its
// closed form, the Black formula on the forward; nothing here discounts. The plain
// simulations fill its fields and draw its paths (simulations/path_generator.hpp).
//
//   const Dual call = BrownianMotion::closed_form_price(forward, volatility, 1.10, 0.5, true);
//   BrownianMotion model{100.0, 0.03, std::nullopt, std::make_unique<ConstantVolatility>(0.2)};
#pragma once

#include <memory>
#include <optional>

#include "ad/dual.hpp"
#include "volatility/time_dependent_volatility.hpp"

namespace corvane {

class BrownianMotion {
 public:
  double spot = 0.0;
  // Continuously compounded.
  double rate = 0.0;
  // Continuous; absent counts as 0.
  std::optional<double> dividend_rate;
  std::unique_ptr<const TimeDependentVolatility> volatility;

  // The undiscounted Black call (is_call) or put on `forward` struck at `strike`, with
  // `time` in years; recorded on the calling thread's tape with inputs forward and
  // volatility. The Black formula's CvErrors unchanged ("strike must be positive", "time to
  // expiry must be positive", ...).
  static Dual closed_form_price(const Dual& forward, const Dual& volatility, double strike, double time,
                                bool is_call);
};

}  // namespace corvane
