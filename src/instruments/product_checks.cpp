/*
 * Guards that return quietly when a term is acceptable and throw CvError::invalid_value when it is
 * not. The number checks put the offending value in the message, and the strike check picks
 * between them by strike kind. The date checks all end in one private thrower, which gives their
 * messages a common shape. No state is kept, so the order of calls decides only which error is
 * seen first.
 */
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
  // The finiteness test is needed beside the comparison: NaN <= 0.0 is false and positive infinity
  // is above zero, so both would pass without it. Zero is refused.
  if (!std::isfinite(value) || value <= 0.0) {
    throw CvError::invalid_value(std::string(what) + " must be finite and positive, got " + json_float_text(value));
  }
}

namespace {

// "{product} '{identifier}': {date.name} {date} must be {relation} its {reference.name} {reference}".
[[noreturn]] void throw_dates_out_of_order(std::string_view product, std::string_view identifier, NamedDate date,
                                           std::string_view relation, NamedDate reference) {
  throw CvError::invalid_value(std::string(product) + " '" + std::string(identifier) + "': " +
                               std::string(date.name) + " " + date.date.to_string() + " must be " +
                               std::string(relation) + " its " + std::string(reference.name) + " " +
                               reference.date.to_string());
}

}  // namespace

void require_date_after(std::string_view product, std::string_view identifier, NamedDate later, NamedDate earlier) {
  if (later.date > earlier.date) return;
  throw_dates_out_of_order(product, identifier, later, "after", earlier);
}

void require_date_on_or_after(std::string_view product, std::string_view identifier, NamedDate later,
                              NamedDate earlier) {
  if (later.date >= earlier.date) return;
  throw_dates_out_of_order(product, identifier, later, "on or after", earlier);
}

void require_maturity_after_start(std::string_view product, std::string_view identifier, Date start, Date maturity) {
  require_date_after(product, identifier, {"maturity date", maturity}, {"start date", start});
}

// An absent date passes. With a start of 1 March and a maturity of 1 September, a coupon on 1
// March throws, one on 1 September passes and one on 2 September throws.
void require_first_coupon_date_within(std::string_view product, std::string_view identifier, Date start,
                                      const std::optional<Date>& first_coupon, Date maturity) {
  if (!first_coupon) return;
  const NamedDate coupon{"first coupon date", *first_coupon};
  require_date_after(product, identifier, coupon, {"start date", start});
  if (*first_coupon <= maturity) return;
  // Thrown directly because require_date_on_or_after would make the maturity date the subject of
  // the message instead of the coupon date.
  throw_dates_out_of_order(product, identifier, coupon, "on or before", {"maturity date", maturity});
}

void require_lognormal_strike(const Strike& strike) {
  if (strike.kind() == StrikeKind::Absolute) {
    require_finite_positive(strike.value(), "Strike");
  } else {
    // A relative strike may be zero or negative, so only NaN and infinities are refused.
    require_finite(strike.value(), "Strike");
  }
}

}  // namespace corvane
