// Smoothing: the shapes a smoothed comparison of a script takes on its difference x = a - b, how
// wide they are, and when x is no difference at all.
//
// c_spr (x > 0, x >= 0) is a ramp from 0 to 1 across the width, centred on 0; bfly (x == 0) a tent
// of height 1 at 0 falling to 0 at half the width either side. The width is 2 % of the larger side
// times the script's ramp scale: 1 for a script that reads the market a quarter apart or more,
// less for one that reads it daily or weekly (ramp_scale), so that a barrier watched often sees a
// path inside its ramp on one reading at a time rather than on many, whose partial knock-outs
// would multiply.
//
// A difference that is nothing but rounding of its sides is a tie: the two sides are one number,
// a clamp's bound compared with the bound or a constant a branch set compared with itself, and the
// comparison holds or not as written, never half.
//
//   const double w = centred_width(100.0, 100.5, 1.0);   // 2.01
//   c_spr(Dual::constant(-0.5), w).value();              // 0.2512...
#pragma once

#include <span>

#include "ad/dual.hpp"
#include "time/date.hpp"

namespace corvane {

// The truth value of a ramp or a tent over `x` of the given width: a constant outside it, one
// tape node inside. A NaN x goes through the ramp or the tent.
Dual c_spr(const Dual& x, double width);
Dual bfly(const Dual& x, double width);

// 2 % of the larger of |a| and |b|, a NaN side passed over, times `scale`; at least 1e-8.
double centred_width(double a, double b, double scale);

// Whether a - b = x is rounding of two sides that are one number: |x| within 1e-12 of the larger
// side. A difference that moves with the market lands there with a chance of some 1e-10.
bool is_tie(double x, double a, double b);

// The width scale of a script that reads the market on `dates` (event dates after the evaluation
// date, in order): sqrt(d / 89 days), d the shortest time between two of them, at most 1 (any
// quarter is 89 days or more); 1 for fewer than two dates.
double ramp_scale(std::span<const Date> dates);

}  // namespace corvane
