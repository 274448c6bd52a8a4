/*
 * Puts a resolved sigma schedule on the tape. A calibrated one is rebuilt in stages, from labelled
 * pillar volatilities to the records' volatilities to the sigmas, so that derivatives flow back to
 * the quotes and the curve.
 */
#include "xva/engine/lgm_resolved_params.hpp"

#include "ad/recorded_gradient.hpp"
#include "utils/internal_fault.hpp"

namespace corvane {

LgmRateModel<Dual>::SigmaSchedule LgmResolvedParams::dualfwd_schedule(
    LabelledInputs& inputs, const InterestRatesTermStructure<Dual>& curve) const {
  LgmRateModel<Dual>::SigmaSchedule schedule;
  schedule.reserve(sigma_schedule.size());
  if (!dependence) {
    for (const auto& [time, sigma] : sigma_schedule) schedule.emplace_back(time, Dual(sigma));
    return schedule;
  }
  const std::size_t n_records = market_vols.size();
  if (n_records != sigma_schedule.size() || (vol_pillars && vol_weights.size() != n_records)) {
    throw InternalFault("LGM calibration has not one market volatility and weight row per sigma");
  }
  std::vector<Dual> pillars;
  if (vol_pillars) {
    pillars.reserve(vol_pillars->size());
    for (const VolPillar& pillar : *vol_pillars) {
      pillars.emplace_back(pillar.market_vol);
      // The number handed to the inputs is the one the weights act on below, so its adjoint
      // collects every record that reads the pillar.
      inputs.emplace_back(pillar.label, pillars.back());
    }
  }
  std::vector<Dual> volatilities;
  volatilities.reserve(n_records);
  RecordedGradient volatility;
  for (std::size_t j = 0; j < n_records; ++j) {
    // The value is the record's own volatility; the pillars bring only derivatives and cannot
    // shift it.
    volatility.reset(market_vols[j]);
    if (vol_pillars) volatility.add(pillars, vol_weights[j]);
    volatilities.push_back(volatility.record());
  }
  const std::vector<Dual> sigmas = dependence->sigmas(curve, volatilities);
  for (std::size_t i = 0; i < sigmas.size(); ++i) schedule.emplace_back(sigma_schedule[i].first, sigmas[i]);
  return schedule;
}

}  // namespace corvane
