// The LGM market model's domestic numeraire rolled over its evaluation dates: the money-market
// account that holds, from each date that is no branch to the next date, the zero bond
// maturing on that next date, N(t_k) = N(t_s) / P(t_s, t_k) with N(today) = 1. Against the
// model's own numeraire N(t) = exp(H(t) x + H(t)^2 zeta(t) / 2) / P(0, t), a bond to T read at
// t spreads like exp(H(T)^2 zeta(t)), which grows without bound over decades; against the
// rolled one only the steps' own part counts, each step's noise weighted by H(T) - H(t_k)
// rather than H(T), so that a flow decades out loses most of its spread. A date's numeraire
// depends on the path before it, but only through the dates before it that are no branches:
// a date reads the same numeraire whatever later dates or branches a layout adds.
//
//   model.set_rolled_numeraire(true);            // before the paths are generated
//   roll_numeraire_over_dates(layout, terms);    // after the terms are recorded
#pragma once

#include "models/lgm/lgm_path_layout.hpp"

namespace corvane {

// Each date's terms become those of the roll 1 / P(t_s, t_k) from the date its step starts
// on, read at the domestic factor there (the path multiplies the start date's numeraire by
// it), and each step's law becomes that of the rolled numeraire's measure: over step k the
// measure of the bond maturing at its end, whose density against the own numeraire's is
// exp(c e_0 - c^2 Var(e_0) / 2) with c = -H_0(t_k) and e_0 the domestic factor's increment.
// The terms are recorded on the calling thread's tape with the rest, so sensitivities flow
// through them. Nothing changes unless the layout is rolled; a date or step whose terms hold
// a curve failure keeps it (the path that reaches it fails).
void roll_numeraire_over_dates(const LgmPathLayout& layout, LgmPathTerms& terms);

}  // namespace corvane
