#include "models/lgm/lgm_numeraire_horizon.hpp"

#include <cmath>
#include <cstddef>

namespace corvane {

void move_numeraire_to_horizon(const LgmPathLayout& layout, LgmPathTerms& terms) {
  if (!layout.numeraire_horizon || layout.domestic_model == nullptr) return;
  const LgmRateModel<Dual>& domestic = *layout.domestic_model;
  const Dual shift = -domestic.H(*layout.numeraire_horizon);
  // N(t) exp(c x - c^2 zeta(t) / 2) has mean N's under N's measure, so the new numeraire is
  // worth 1 today like the old one.
  const Dual half_square = 0.5 * shift * shift;
  for (std::size_t k = 0; k < terms.dates.size() && k + 1 < layout.times.size(); ++k) {
    LgmDateTerms& date = terms.dates[k];
    if (date.error) continue;
    const Dual zeta = domestic.zeta(layout.times[k + 1]);
    const Dual scale = date.numeraire_scale * exp(-half_square * zeta);
    const Dual h = date.h + shift;
    date.numeraire_scale = scale;
    date.h = h;
  }
  // The measure of N exp(c x_0) tilts each step's Gaussian increments by exp(c e_0): every
  // increment's mean moves by c Cov(e_j, e_0), and with e = drift + L z the covariance is
  // L_j0 L_00 (row 0 of the lower factor holds L_00 alone).
  const std::size_t n_rates = layout.rate_indices.size();
  for (LgmStepTerms& step : terms.steps) {
    if (!step.moves || step.error || step.cholesky.empty()) continue;
    const Dual& l00 = step.cholesky[0];
    const auto tilt = [&](std::size_t factor) {
      const Dual& lj0 = step.cholesky[factor * (factor + 1) / 2];
      const Dual value = shift * lj0 * l00;
      return value;
    };
    for (std::size_t r = 0; r < n_rates && r < step.factor_drift.size(); ++r) {
      const Dual drift = step.factor_drift[r] + tilt(r);
      step.factor_drift[r] = drift;
    }
    for (std::size_t s = 0; s < step.spot_drift.size(); ++s) {
      const Dual drift = step.spot_drift[s] + tilt(n_rates + s);
      step.spot_drift[s] = drift;
    }
  }
}

}  // namespace corvane
