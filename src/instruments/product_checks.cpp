#include "instruments/product_checks.hpp"

#include <cmath>
#include <string>

#include "time/date.hpp"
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

void require_maturity_after_start(std::string_view product, std::string_view identifier, Date start, Date maturity) {
  if (maturity > start) return;
  throw CvError::invalid_value(std::string(product) + " '" + std::string(identifier) + "': maturity date " +
                               maturity.to_string() + " must be after its start date " + start.to_string());
}

void require_lognormal_strike(const Strike& strike) {
  if (strike.kind() == StrikeKind::Absolute) {
    require_finite_positive(strike.value(), "Strike");
  } else {
    require_finite(strike.value(), "Strike");
  }
}

}  // namespace corvane
