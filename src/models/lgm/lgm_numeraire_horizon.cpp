#include "models/lgm/lgm_numeraire_horizon.hpp"

#include <cmath>
#include <cstddef>

#include "models/lgm/lgm_step_law.hpp"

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
  for (LgmStepTerms& step : terms.steps) tilt_step_terms(layout, shift, step);
}

}  // namespace corvane
