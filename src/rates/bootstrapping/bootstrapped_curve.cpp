#include "rates/bootstrapping/bootstrapped_curve.hpp"

#include <string>
#include <utility>

#include "rates/interest_rate.hpp"
#include "utils/cv_error.hpp"
#include "utils/internal_fault.hpp"

namespace corvane {

double BootstrappedCurve::discount_factor(Date date) const {
  const double t = day_counter.year_fraction(reference_date, date);
  // Extrapolation is always on while solving: instruments may pay a few days past their
  // pillar (payment lags), and the dates before the reference date of an overnight
  // coupon's past observations are read from fixings, never from here.
  return interpolate<double>(interpolator, t, times, discount_factors, true);
}

double BootstrappedCurve::forward_rate(Date start, Date end, const RateDefinition& rate_definition) const {
  const double start_df = discount_factor(start);
  const double end_df = discount_factor(end);
  const double tau = rate_definition.day_counter().year_fraction(start, end);
  return InterestRate<double>::implied_rate(start_df / end_df, rate_definition.day_counter(),
                                            rate_definition.compounding(), rate_definition.frequency(), tau)
      .rate();
}

const std::vector<Dual>& BootstrappedCurve::get_pillar_values() const {
  if (!pillar_values) throw CvError::invalid_value("Pillar values not set");
  return *pillar_values;
}

const std::vector<Dual>& BootstrappedCurve::get_output_discount_factors() const {
  if (!output_discount_factors) throw CvError::invalid_value("Output discount factors not set");
  return *output_discount_factors;
}

BootstrappedCurve BootstrappedCurve::with_pillar_labels(std::vector<std::string> labels) && {
  pillar_labels = std::move(labels);
  return std::move(*this);
}

BootstrappedCurve BootstrappedCurve::with_ift_sensitivities(std::vector<std::vector<double>> sensitivities) && {
  ift_sensitivities = std::move(sensitivities);
  return std::move(*this);
}

BootstrappedCurve make_trial_curve(const std::vector<double>& pillar_times, std::span<const double> candidate,
                                   const MarketIndex& index, Date reference_date, Interpolator interpolator,
                                   DayCounter day_counter) {
  if (pillar_times.size() != candidate.size() + 1) {
    throw InternalFault("trial curve of " + std::to_string(candidate.size()) + " discount factors over " +
                        std::to_string(pillar_times.size()) + " pillar times");
  }
  std::vector<double> discount_factors;
  discount_factors.reserve(candidate.size() + 1);
  discount_factors.push_back(1.0);
  discount_factors.insert(discount_factors.end(), candidate.begin(), candidate.end());
  return BootstrappedCurve{.times = pillar_times,
                           .discount_factors = std::move(discount_factors),
                           .pillar_values = std::nullopt,
                           .pillar_labels = std::nullopt,
                           .output_discount_factors = std::nullopt,
                           .ift_sensitivities = std::nullopt,
                           .market_index = index,
                           .reference_date = reference_date,
                           .interpolator = interpolator,
                           .day_counter = day_counter};
}

}  // namespace corvane
