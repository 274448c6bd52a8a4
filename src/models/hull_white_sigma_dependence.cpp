/*
 * Puts already solved Hull-White sigmas on the tape without solving again: pricing residuals
 * evaluated over Dual at the stored solution record the derivatives to the curve and the market
 * volatilities, and the stored weights then tie the sigmas to those residuals.
 */
#include "models/hull_white_sigma_dependence.hpp"

#include <string>

#include "ad/recorded_gradient.hpp"
#include "models/hull_white_calibration.hpp"
#include "models/hull_white_clock.hpp"
#include "rates/reclocked_curve.hpp"
#include "utils/internal_fault.hpp"

namespace corvane {

std::vector<Dual> HullWhiteSigmaDependence::sigmas(const InterestRatesTermStructure<Dual>& curve,
                                                   std::span<const Dual> market_volatilities) const {
  const std::size_t n = instruments_.size();
  if (market_volatilities.size() != n) {
    throw InternalFault("a calibrated sigma's dependence takes one market volatility per instrument, got " +
                        std::to_string(market_volatilities.size()) + " for " + std::to_string(n));
  }
  std::vector<Dual> sigmas;
  sigmas.reserve(n);
  if (!Tape::is_recording()) {
    for (const Instrument& i : instruments_) sigmas.push_back(Dual::constant(i.sigma));
    return sigmas;
  }
  // The calibration read the curve on the model's clock; so do its residuals.
  const ReclockedCurve<Dual> on_clock(curve, kHullWhiteClock);
  std::vector<Dual> residuals;
  residuals.reserve(n);
  for (std::size_t j = 0; j < n; ++j) {
    const Instrument& i = instruments_[j];
    residuals.push_back(calibration_residual(alpha_, i.instrument, reference_date_, on_clock, i.factor_variance,
                                             market_volatilities[j], i.volatility_forward_slope));
  }
  RecordedGradient sigma;
  for (std::size_t j = 0; j < n; ++j) {
    // Only derivatives come from the residuals: the node's value stays the solved sigma, even
    // where the solver stopped with a residual slightly off zero. With three instruments, the last
    // sigma takes residuals 2 and 1, and the first takes residual 0 alone.
    sigma.reset(instruments_[j].sigma);
    sigma.add(residuals[j], instruments_[j].own_weight);
    if (j > 0) sigma.add(residuals[j - 1], instruments_[j].previous_weight);
    sigmas.push_back(sigma.record());
  }
  return sigmas;
}

}  // namespace corvane
