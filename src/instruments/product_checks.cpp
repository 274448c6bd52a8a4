#include "instruments/product_checks.hpp"

#include <cmath>
#include <string>

#include "indices/market_index.hpp"
#include "indices/rate_index_details.hpp"
#include "utils/cv_error.hpp"
#include "utils/json_errors.hpp"

namespace corvane {

void require_finite(double value, std::string_view what) {
  if (!std::isfinite(value)) {
    throw CvError::invalid_value(std::string(what) + " must be finite, got " + json_float_text(value));
  }
}

void require_finite_positive(double value, std::string_view what) {
  if (!std::isfinite(value) || value <= 0.0) {
    throw CvError::invalid_value(std::string(what) + " must be finite and positive, got " + json_float_text(value));
  }
}

void require_lognormal_strike(const Strike& strike) {
  if (strike.kind() == StrikeKind::Absolute) {
    require_finite_positive(strike.value(), "Strike");
  } else {
    require_finite(strike.value(), "Strike");
  }
}

void require_rate_index(const MarketIndex& index) { (void)index.rate_index_details(); }

}  // namespace corvane
