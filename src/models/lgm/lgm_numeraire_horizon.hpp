// The LGM market model's domestic numeraire moved to a horizon: the zero bond maturing there
// over its price today, P(t, T*) / P(0, T*), in place of the model's own numeraire
// N(t) = exp(H(t) x + H(t)^2 zeta(t) / 2) / P(0, t). The model's prices do not depend on the
// numeraire (H shifted by a constant c leaves every price as it was), but the spread of a
// deflated claim does: against N a bond to T read at t spreads like exp(H(T)^2 zeta(t)), which
// over decades leaves a script no usable precision, while against the bond to T* it spreads
// like exp((H(T) - H(T*))^2 zeta(t)), nothing for a claim at the horizon itself.
//
//   layout.numeraire_horizon = 55.0;               // years on the model's clock
//   move_numeraire_to_horizon(layout, terms);      // after the terms are recorded
#pragma once

#include "models/lgm/lgm_path_layout.hpp"

namespace corvane {

// With c = -H_0(T*) of the domestic component, the numeraire of each date becomes
// N(t) exp(c x_0 - c^2 zeta_0(t) / 2), which is P(t, T*) / P(0, T*), and each step's law is
// that of the numeraire's measure: every factor's increment (rate factors, log FX and equity
// spots) gains c times its covariance with the domestic factor's increment, read from the
// step's Cholesky factor (L_j0 L_00). The shift is recorded on the calling thread's tape with
// the terms, so sensitivities flow through it. Nothing changes without a horizon, and a date
// or step whose terms hold a curve failure is left as it is (the path that reaches it fails).
void move_numeraire_to_horizon(const LgmPathLayout& layout, LgmPathTerms& terms);

}  // namespace corvane
