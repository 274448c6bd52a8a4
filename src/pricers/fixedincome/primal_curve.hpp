// PrimalCurve: an AD yield curve read in plain numbers, for valuations that record nothing
// (a bond's spread and yield solves): the same curve, each answer reduced to its value.
//
//   const PrimalCurve plain(element.curve());  const double df = plain.discount_factor(pay_date);
#pragma once

#include "ad/dual.hpp"
#include "rates/interest_rates_term_structure.hpp"

namespace corvane {

class PrimalCurve final : public InterestRatesTermStructure<double> {
 public:
  // The curve is borrowed: it must outlive the view.
  explicit PrimalCurve(const InterestRatesTermStructure<Dual>& curve) : curve_(curve) {}

  Date reference_date() const override { return curve_.reference_date(); }
  DayCounter day_counter() const override { return curve_.day_counter(); }
  std::optional<std::vector<std::pair<Date, double>>> nodes() const override;

 protected:
  double discount_factor_at_time(double t) const override { return curve_.discount_factor_from_time(t).value(); }
  double discount_factor_at_date(Date date) const override { return curve_.discount_factor(date).value(); }

 private:
  const InterestRatesTermStructure<Dual>& curve_;
};

}  // namespace corvane
