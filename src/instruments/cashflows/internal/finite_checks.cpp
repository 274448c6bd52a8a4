/*
 * Throws an invalid-value error quoting the number when a notional or fixing is NaN or infinite;
 * zero and negative values pass, and nothing is returned or altered.
 */
#include "instruments/cashflows/internal/finite_checks.hpp"

#include <cmath>

#include "utils/number_text.hpp"
#include "utils/cv_error.hpp"

namespace corvane::cashflows_internal {

void require_finite_notional(double notional) {
  if (!std::isfinite(notional)) {
    throw CvError::invalid_value("Coupon notional must be finite, got " + number_text(notional));
  }
}

void require_finite_fixing(double fixing) {
  if (!std::isfinite(fixing)) {
    throw CvError::invalid_value("Fixing must be finite, got " + number_text(fixing));
  }
}

}  // namespace corvane::cashflows_internal
