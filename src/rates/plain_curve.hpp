// The plain-number side of an AD yield curve, for code that works without the tape
// (credit bootstrapping, simulations, scripts). Two forms, neither records anything:
//  - PlainCurve, a view: every query goes to the wrapped Dual curve and keeps only the
//    plain value. It refers to the curve without owning it, so it must not outlive it.
//  - plain_discount_curve, a copy: the element's nodes, their values only, on a
//    log-linear curve that extrapolates, measured with the day counter given.
//
//   PlainCurve view(dual_curve);  const double df = view.discount_factor(maturity);
//   DiscountTermStructure<double> copy = plain_discount_curve(element, DayCounter::Actual365);
#pragma once

#include "rates/curve_elements.hpp"
#include "rates/discount_term_structure.hpp"
#include "rates/interest_rates_term_structure.hpp"

namespace corvane {

class PlainCurve final : public InterestRatesTermStructure<double> {
 public:
  explicit PlainCurve(const InterestRatesTermStructure<Dual>& curve) : curve_(&curve) {}

  // Each the wrapped curve's answer, checks and errors included.
  Date reference_date() const override;
  DayCounter day_counter() const override;
  std::optional<std::vector<std::pair<Date, double>>> nodes() const override;

 private:
  // Every query asks the wrapped curve and keeps the value: its rules hold, and a forward
  // rate over Dual (which keeps the formula at a unit factor) is not the one over plain
  // numbers.
  double discount_factor_at_time(double t) const override;
  std::optional<double> try_discount_factor_at_time(double t) const override;
  double discount_factor_at_date(Date date) const override;
  double forward_rate_between(Date start, Date end, Compounding compounding, Frequency frequency) const override;
  double forward_rate_between_times(double t1, double t2) const override;

  const InterestRatesTermStructure<Dual>* curve_;
};

// InvalidValue "Curve has no nodes" for a curve without nodes; otherwise the curve
// constructor's own errors.
DiscountTermStructure<double> plain_discount_curve(const DiscountCurveElement& element, DayCounter day_counter);

}  // namespace corvane
