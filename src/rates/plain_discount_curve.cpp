/*
 * Builds a plain log-linear curve by splitting an element's dated nodes into two parallel vectors
 * and moving them into the constructor.
 */
#include "rates/plain_discount_curve.hpp"

#include "utils/cv_error.hpp"

namespace corvane {

DiscountTermStructure<double> to_f64_term_structure(const DiscountCurveElement& element, DayCounter day_counter) {
  const auto nodes = element.curve().nodes();
  // Presence is tested before size, so an absent list is not dereferenced.
  if (!nodes || nodes->empty()) throw CvError::invalid_value("Curve has no nodes");
  std::vector<Date> dates;
  std::vector<double> discount_factors;
  dates.reserve(nodes->size());
  discount_factors.reserve(nodes->size());
  for (const auto& [date, factor] : *nodes) {
    dates.push_back(date);
    discount_factors.push_back(factor.value());
  }
  return DiscountTermStructure<double>(std::move(dates), std::move(discount_factors), day_counter,
                                       Interpolator::LogLinear, true);
}

}  // namespace corvane
