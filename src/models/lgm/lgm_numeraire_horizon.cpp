#include "models/lgm/lgm_numeraire_horizon.hpp"

#include <cmath>
#include <cstddef>

#include "models/lgm/lgm_step_law.hpp"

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
  for (LgmStepTerms& step : terms.steps) tilt_step_terms(layout, shift, step);
}

}  // namespace corvane
