// Control variates of the script engine: two controls per path whose expectations follow
// from the initial curves (the sum of the script's discount factors over the numeraire, and
// of its forwards times the discount factor at their end over the numeraire), and the
// regression of the result on them over a few pilot paths, which gives the betas that
// correct every main path.
//
//   const ControlBetas betas = estimate_control_betas(pilot_rows);
//   Dual adjusted = y - betas.bond * (c.bond - e.bond) - betas.forward * (c.forward - e.forward);
#pragma once

#include <vector>

#include "ad/dual.hpp"

namespace corvane {

// The two controls of one path, or their expectations.
struct ControlPair {
  Dual bond;
  Dual forward;
};

// The plain result and controls of one pilot path.
struct PilotRow {
  double result = 0.0;
  double bond = 0.0;
  double forward = 0.0;
};

struct ControlBetas {
  double bond = 0.0;
  double forward = 0.0;
};

// Least squares of the result on both controls; a control whose spread is at most 1e-14 is
// left out, and a correlation of the controls is held within +-0.999999 (with a 1e-6 ridge)
// so that nearly collinear controls still give finite betas. Fewer than two rows give (0, 0).
ControlBetas estimate_control_betas(const std::vector<PilotRow>& rows);

}  // namespace corvane
