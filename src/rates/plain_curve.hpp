// PrimalCurve: lets plain-number code read an AD yield curve. Every query goes to the
// wrapped Dual curve and keeps only the plain value. It refers to the curve without
// owning it, so it must not outlive it.
//
//   PrimalCurve plain(dual_curve);  const double df = plain.discount_factor(maturity);
#pragma once

#include "rates/interest_rates_term_structure.hpp"

namespace corvane {

class PrimalCurve final : public InterestRatesTermStructure<double> {
 public:
  explicit PrimalCurve(const InterestRatesTermStructure<Dual>& curve) : curve_(&curve) {}

  Date reference_date() const override;
  double discount_factor(Date date) const override;
  double forward_rate(Date start, Date end, Compounding compounding, Frequency frequency) const override;
  std::optional<std::vector<std::pair<Date, double>>> nodes() const override;
  DayCounter day_counter() const override;
  double discount_factor_from_time(double t) const override;
  double forward_rate_from_time(double t1, double t2) const override;

 private:
  const InterestRatesTermStructure<Dual>* curve_;
};

}  // namespace corvane
