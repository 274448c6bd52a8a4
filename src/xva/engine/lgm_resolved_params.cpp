#include "xva/engine/lgm_resolved_params.hpp"

#include "utils/internal_fault.hpp"

namespace corvane {

LgmRateModel<Dual>::SigmaSchedule LgmResolvedParams::dualfwd_schedule(LabelledInputs& inputs) const {
  LgmRateModel<Dual>::SigmaSchedule schedule;
  schedule.reserve(sigma_schedule.size());
  if (!vol_pillars) {
    for (const auto& [time, sigma] : sigma_schedule) schedule.emplace_back(time, Dual(sigma));
    return schedule;
  }
  const std::size_t n_vols = vol_pillars->size();
  if (vol_jacobian.size() < std::min(n_vols, sigma_schedule.size())) {
    throw InternalFault("LGM calibration Jacobian has fewer rows than calibration records");
  }
  std::vector<Dual> vols;
  vols.reserve(n_vols);
  for (const VolPillar& pillar : *vol_pillars) {
    vols.emplace_back(pillar.market_vol);
    inputs.emplace_back(pillar.label, vols.back());
  }
  for (std::size_t i = 0; i < sigma_schedule.size(); ++i) {
    const auto& [time, sigma] = sigma_schedule[i];
    if (i >= vol_jacobian.size()) {
      schedule.emplace_back(time, Dual(sigma));
      continue;
    }
    const std::vector<double>& row = vol_jacobian[i];
    if (row.size() < n_vols) throw InternalFault("LGM calibration Jacobian has fewer columns than calibration records");
    Dual s = Dual::constant(sigma);
    for (std::size_t j = 0; j < n_vols; ++j) {
      if (row[j] != 0.0) s = s + row[j] * (vols[j] - (*vol_pillars)[j].market_vol);
    }
    schedule.emplace_back(time, std::move(s));
  }
  return schedule;
}

}  // namespace corvane
