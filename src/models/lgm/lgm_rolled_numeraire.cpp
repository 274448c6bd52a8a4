/*
 * Rewrites recorded terms in place, date by date: the numeraire's scale and exponent become those
 * of a one-step bond roll, and the matching step's drifts are tilted to go with it. It must run
 * once, after recording, because the tilt adds to the drifts already there.
 */
#include "models/lgm/lgm_rolled_numeraire.hpp"

#include <cstddef>

#include "models/lgm/lgm_step_law.hpp"
#include "utils/cv_error.hpp"

namespace corvane {

void roll_numeraire_over_dates(const LgmPathLayout& layout, LgmPathTerms& terms) {
  if (!layout.rolled_numeraire || layout.domestic_model == nullptr) return;
  const LgmRateModel<Dual>& domestic = *layout.domestic_model;
  const Dual zero = Dual::constant(0.0);
  for (std::size_t k = 0; k < terms.dates.size() && k + 1 < layout.times.size(); ++k) {
    LgmDateTerms& date = terms.dates[k];
    // Date k sits at times[k + 1], while step_starts[k] indexes times directly, so a step can
    // start earlier than times[k].
    const double start = layout.times[layout.step_starts[k]];
    const double end = layout.times[k + 1];
    try {
      const Dual h_start = domestic.H(start);
      const Dual h_end = domestic.H(end);
      const Dual bond = LgmRateModel<Dual>::bond_from_parts(
          zero, domestic.curve().discount_factor_from_time(start), domestic.curve().discount_factor_from_time(end),
          h_start, h_end, domestic.zeta(start));
      // 1 / P(t_s, t_k) = exp((H(t_k) - H(t_s)) x(t_s)) / P(t_s, t_k) at x = 0.
      const Dual roll = 1.0 / bond;
      const Dual h = h_end - h_start;
      date.numeraire_scale = roll;
      date.h = h;
      date.error.reset();
    } catch (const CvError& e) {
      date.error = e;
    }
    if (k < terms.steps.size()) {
      // With H(end) = 2 and a step variance of 0.01, the domestic factor's drift moves by -2 x
      // 0.01 = -0.02.
      const Dual shift = -domestic.H(end);
      tilt_step_terms(layout, shift, terms.steps[k]);
    }
  }
}

}  // namespace corvane
