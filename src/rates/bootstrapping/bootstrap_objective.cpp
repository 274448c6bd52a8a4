#include "rates/bootstrapping/bootstrap_objective.hpp"

#include <algorithm>
#include <cmath>

#include "quotes/calibration_instrument.hpp"
#include "rates/bootstrapping/bootstrap_residuals.hpp"
#include "rates/bootstrapping/bootstrap_step.hpp"
#include "rates/bootstrapping/resolved_curve_configuration.hpp"
#include "utils/cv_error.hpp"
#include "utils/internal_fault.hpp"

namespace corvane {
namespace {

const std::vector<CalibrationInstrument>& resolved_instruments(const ResolvedCurveConfiguration& configuration) {
  (void)configuration.reference_date();  // the reference date is checked first
  const auto* instruments = configuration.instruments();
  if (instruments == nullptr) {
    throw CvError::value_not_set("Calibration instruments of curve " + configuration.market_index().to_string() +
                                 " not constructed.");
  }
  return *instruments;
}

}  // namespace

BootstrapObjective::BootstrapObjective(const ResolvedCurveConfiguration& configuration, const SolvedCurves& solved,
                                       const BootstrapDiscountPolicy& policy, const FxStore& fx,
                                       const FixingStore* fixings)
    : instruments_(resolved_instruments(configuration)),
      market_index_(configuration.market_index()),
      reference_date_(configuration.reference_date()),
      interpolator_(configuration.configuration().interpolator),
      day_counter_(configuration.configuration().day_counter),
      solved_(solved),
      policy_(policy),
      fx_(fx),
      fixings_(fixings) {
  pillar_times_.reserve(instruments_.size() + 1);
  pillar_times_.push_back(0.0);
  for (const CalibrationInstrument& instrument : instruments_) {
    pillar_times_.push_back(day_counter_.year_fraction(reference_date_, instrument.pillar));
  }
}

BootstrappedCurve BootstrapObjective::trial_curve(std::span<const double> candidate) const {
  return make_trial_curve(pillar_times_, candidate, market_index_, reference_date_, interpolator_, day_counter_);
}

std::vector<double> BootstrapObjective::residuals_on(const BootstrappedCurve& trial,
                                                     const BootstrappedCurve* replacement) const {
  CurveRefs refs = curve_refs(solved_, trial);
  if (replacement != nullptr) {
    if (replacement->market_index == market_index_) {
      throw InternalFault("a bumped curve may not stand in for the curve being solved");
    }
    refs.insert_or_assign(replacement->market_index, replacement);
  }
  const BootstrapStep step(std::move(refs), policy_, fx_, fixings_, reference_date_);
  return calibration_residuals(step, instruments_);
}

std::vector<double> BootstrapObjective::call(std::span<const double> x) const {
  return residuals_on(trial_curve(x), nullptr);
}

std::vector<double> BootstrapObjective::residuals_with(std::span<const double> x,
                                                       const BootstrappedCurve& replacement) const {
  return residuals_on(trial_curve(x), &replacement);
}

Matrix BootstrapObjective::jacobian(std::span<const double> x) const {
  const std::size_t n = x.size();
  Matrix jacobian(n, std::vector<double>(n, 0.0));
  std::vector<double> up(x.begin(), x.end());
  std::vector<double> down(x.begin(), x.end());
  for (std::size_t j = 0; j < n; ++j) {
    const double h = std::min(std::max(std::max(std::fabs(x[j]), 1.0) * 1e-6, 1e-8), std::max(0.25 * x[j], 1e-8));
    up[j] = x[j] + h;
    down[j] = std::max(x[j] - h, 1e-8);
    const std::vector<double> r_up = call(up);
    const std::vector<double> r_down = call(down);
    const double width = up[j] - down[j];
    for (std::size_t i = 0; i < n && i < r_up.size() && i < r_down.size(); ++i) {
      jacobian[i][j] = (r_up[i] - r_down[i]) / width;
    }
    up[j] = x[j];
    down[j] = x[j];
  }
  return jacobian;
}

std::vector<double> BootstrapObjective::quote_sensitivities(std::span<const double> x) const {
  const BootstrappedCurve trial = trial_curve(x);
  const BootstrapStep step(curve_refs(solved_, trial), policy_, fx_, fixings_, reference_date_);
  std::vector<double> sensitivities;
  sensitivities.reserve(instruments_.size());
  for (const CalibrationInstrument& instrument : instruments_) {
    sensitivities.push_back(quote_sensitivity(step, instrument));
  }
  return sensitivities;
}

}  // namespace corvane
