// The LGM market model's domestic numeraire moved to a horizon: the zero bond maturing there
// over its price today, P(t, T*) / P(0, T*), in place of the model's own numeraire
// N(t) = exp(H(t) x + H(t)^2 zeta(t) / 2) / P(0, t). The model's prices do not depend on the
// numeraire (H shifted by a constant c leaves every price as it was), but the spread of a
// deflated claim does: against N a bond to T read at t spreads like exp(H(T)^2 zeta(t)), which
// over decades leaves a script no usable precision, while against the bond to T* it spreads
// like exp((H(T) - H(T*))^2 zeta(t)), nothing for a claim at the horizon itself.
//
//   const std::optional<Dual> shift = numeraire_shift(layout);   // -H(T*), before the terms
//   record_numeraire_terms(h, zeta, discount, shift, date_terms);  // each date's numeraire
//   if (shift) tilt_steps_to_horizon(layout, *shift, terms);       // each step's law
#pragma once

#include <optional>

#include "models/lgm/lgm_path_layout.hpp"

namespace corvane {

// c = -H_0(T*) of the domestic component for the layout's horizon T*, recorded on the calling
// thread's tape; none without a horizon or a domestic model.
std::optional<Dual> numeraire_shift(const LgmPathLayout& layout);

// The numeraire of one date, scale exp(h x_0), from the domestic parts h = H_0(t), zeta_0(t)
// and P_0(0, t): for the model's own numeraire the scale exp(h^2 zeta / 2) / P and h; moved by
// the shift c, N(t) exp(c x_0 - c^2 zeta(t) / 2), which is P(t, T*) / P(0, T*), the scale
// exp((h^2 - c^2) zeta / 2) / P and h + c. The moved scale's exponent is taken whole: the own
// scale alone overflows long before the moved one does (a mean reversion of 3 a year over
// five years), and its infinity times exp(-c^2 zeta / 2), which is 0 there, is no number.
void record_numeraire_terms(const Dual& h, const Dual& zeta, const Dual& discount, const std::optional<Dual>& shift,
                            LgmDateTerms& date_terms);

// Under the moved numeraire each step's law is that of its measure: every factor's increment
// (rate factors, log FX and equity spots) gains c times its covariance with the domestic
// factor's increment, read from the step's Cholesky factor (L_j0 L_00). Recorded on the
// calling thread's tape with the terms, so sensitivities flow through it; a step whose terms
// hold a curve failure is left as it is (the path that reaches it fails).
void tilt_steps_to_horizon(const LgmPathLayout& layout, const Dual& shift, LgmPathTerms& terms);

}  // namespace corvane
