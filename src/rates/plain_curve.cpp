/*
 * Reads a Dual curve as plain numbers in two ways. The view's overrides forward to the wrapped
 * curve's public queries and drop the derivative part as the last step, so interpolation and
 * checks stay with that curve. The free function instead extracts the node values once and builds
 * a separate curve from them.
 */
#include "rates/plain_curve.hpp"

#include "utils/cv_error.hpp"

namespace corvane {

Date PlainCurve::reference_date() const { return curve_->reference_date(); }

DayCounter PlainCurve::day_counter() const { return curve_->day_counter(); }

std::optional<std::vector<std::pair<Date, double>>> PlainCurve::nodes() const {
  // An absent node list stays absent, while an empty one comes back as an empty list.
  const auto dual_nodes = curve_->nodes();
  if (!dual_nodes) return std::nullopt;
  std::vector<std::pair<Date, double>> out;
  out.reserve(dual_nodes->size());
  for (const auto& [date, df] : *dual_nodes) out.emplace_back(date, value(df));
  return out;
}

double PlainCurve::discount_factor_at_date(Date date) const { return value(curve_->discount_factor(date)); }

double PlainCurve::forward_rate_between(Date start, Date end, Compounding compounding, Frequency frequency) const {
  return value(curve_->forward_rate(start, end, compounding, frequency));
}

double PlainCurve::forward_rate_between_times(double t1, double t2) const {
  return value(curve_->forward_rate_from_time(t1, t2));
}

// Reached for t != 0 only, where the wrapped curve goes to its own hook as well.
double PlainCurve::discount_factor_at_time(double t) const { return value(curve_->discount_factor_from_time(t)); }

// A time the wrapped curve answers with none is passed on as none, so the test must precede the
// dereference.
std::optional<double> PlainCurve::try_discount_factor_at_time(double t) const {
  const std::optional<Dual> df = curve_->try_discount_factor_from_time(t);
  if (!df) return std::nullopt;
  return value(*df);
}

DiscountTermStructure<double> plain_discount_curve(const DiscountCurveElement& element, DayCounter day_counter) {
  const auto nodes = element.curve().nodes();
  if (!nodes || nodes->empty()) throw CvError::invalid_value("Curve has no nodes");
  std::vector<Date> dates;
  std::vector<double> discount_factors;
  dates.reserve(nodes->size());
  discount_factors.reserve(nodes->size());
  // Both vectors grow in the same pass, so index i of each belongs to the same node.
  for (const auto& [date, factor] : *nodes) {
    dates.push_back(date);
    discount_factors.push_back(factor.value());
  }
  return DiscountTermStructure<double>(std::move(dates), std::move(discount_factors), day_counter,
                                       Interpolator::LogLinear, true);
}

}  // namespace corvane
