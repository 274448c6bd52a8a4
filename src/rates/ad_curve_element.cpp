#include "rates/ad_curve_element.hpp"

#include <cmath>

#include "rate_conventions/interest_rate.hpp"

namespace corvane {

double plain_forward_rate_from_compound(double compound, DayCounter day_counter, Compounding compounding,
                                        Frequency frequency, double t) {
  return plain_forward_rate_from_compound(compound, RateDefinition(day_counter, compounding, frequency), t);
}

double plain_forward_rate_from_compound(double compound, const RateDefinition& definition, double t) {
  // Away from a unit factor both rates take the same checks and the same steps on the same
  // numbers. Near it the plain rate is 0 where the AD one goes through the formula (and
  // treats an empty span differently), so there the AD rate is asked, on a constant: a
  // rare case, priced as before.
  if (std::fabs(compound - 1.0) < 1e-12) {
    return InterestRate<Dual>::implied_rate(Dual::constant(compound), definition, t).rate().value();
  }
  return InterestRate<double>::implied_rate(compound, definition, t).rate();
}

double ADCurveElement::plain_discount_factor(Date date) const {
  const std::optional<double> t = time_after_reference(date);
  if (!t) return 1.0;
  return plain_discount_factor_at_time(*t);
}

double ADCurveElement::plain_forward_rate(Date start, Date end, Compounding compounding, Frequency frequency) const {
  const double p1 = plain_discount_factor(start);
  const double p2 = plain_discount_factor(end);
  const double compound = p1 / p2;
  const DayCounter counter = day_counter();
  return plain_forward_rate_from_compound(compound, counter, compounding, frequency,
                                          counter.year_fraction(start, end));
}

}  // namespace corvane
