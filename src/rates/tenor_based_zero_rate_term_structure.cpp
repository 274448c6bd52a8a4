/*
 * Turns tenors into dates by adding each to the reference date, then leaves validation and
 * interpolation to a dated zero-rate curve.
 */
#include "rates/tenor_based_zero_rate_term_structure.hpp"

#include <utility>

namespace corvane {
namespace {

std::vector<Date> pillar_dates(Date reference_date, const std::vector<Period>& tenors) {
  std::vector<Date> dates;
  dates.reserve(tenors.size());
  for (const Period& tenor : tenors) dates.push_back(reference_date + tenor);
  return dates;
}

}  // namespace

// The member tenors_ is declared before curve_ and so is initialised first; pillar_dates reads the
// member because the parameter has already been moved from.
TenorBasedZeroRateTermStructure::TenorBasedZeroRateTermStructure(Date reference_date, std::vector<Period> tenors,
                                                                 std::vector<double> rates,
                                                                 RateDefinition rate_definition,
                                                                 Interpolator interpolator, bool enable_extrapolation)
    : tenors_(std::move(tenors)),
      curve_(reference_date, pillar_dates(reference_date, tenors_), std::move(rates), rate_definition, interpolator,
             enable_extrapolation) {}

}  // namespace corvane
