// TenorBasedZeroRateTermStructure: a zero-rate curve whose pillars are tenors counted from
// the reference date (calendar arithmetic, no business-day adjustment); it holds the
// tenors as given and the dated curve they stand for, which answers every query.
//
//   TenorBasedZeroRateTermStructure curve(ref, {Period(6, TimeUnit::Months), Period(1, TimeUnit::Years)}, {0.02, 0.025}, definition, Interpolator::Linear, false);
#pragma once

#include <vector>

#include "rates/zero_rate_term_structure.hpp"
#include "time/period.hpp"

namespace corvane {

class TenorBasedZeroRateTermStructure {
 public:
  // Fails as the dated curve's construction does: tenors that do not increase strictly,
  // or a negative one, give "Zero curve dates must increase strictly from the reference date".
  TenorBasedZeroRateTermStructure(Date reference_date, std::vector<Period> tenors, std::vector<double> rates,
                                  RateDefinition rate_definition, Interpolator interpolator,
                                  bool enable_extrapolation);

  const std::vector<Period>& tenors() const noexcept { return tenors_; }
  const ZeroRateTermStructure<double>& curve() const noexcept { return curve_; }

 private:
  std::vector<Period> tenors_;
  ZeroRateTermStructure<double> curve_;
};

}  // namespace corvane
