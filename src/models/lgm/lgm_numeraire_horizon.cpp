#include "models/lgm/lgm_numeraire_horizon.hpp"

#include <cmath>
#include <cstddef>

namespace corvane {

std::optional<Dual> numeraire_shift(const LgmPathLayout& layout) {
  if (!layout.numeraire_horizon || layout.domestic_model == nullptr) return std::nullopt;
  return -layout.domestic_model->H(*layout.numeraire_horizon);
}

void record_numeraire_terms(const Dual& h, const Dual& zeta, const Dual& discount, const std::optional<Dual>& shift,
                            LgmDateTerms& date_terms) {
  if (!shift) {
    date_terms.numeraire_scale = LgmRateModel<Dual>::numeraire_from_parts(Dual::constant(0.0), discount, h, zeta);
    date_terms.h = h;
    return;
  }
  // N(t) exp(c x - c^2 zeta(t) / 2) has mean N's under N's measure, so the moved numeraire is
  // worth 1 today like the own one. (h^2 - c^2) / 2 is written as (h - c) (h + c) / 2, which
  // with c = 0 is the own numeraire's h h / 2 to the bit.
  const Dual moved_h = h + *shift;
  const Dual half_square = 0.5 * (h - *shift) * moved_h;
  const Dual growth = exp(half_square * zeta);
  date_terms.numeraire_scale = growth / discount;
  date_terms.h = moved_h;
}

void tilt_steps_to_horizon(const LgmPathLayout& layout, const Dual& shift, LgmPathTerms& terms) {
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
