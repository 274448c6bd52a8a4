// The natural cubic spline through fixed abscissae is linear in its ordinates: its value at
// x is sum_i w_i y_i. An AD curve with cubic-spline interpolation takes its value from the
// plain spline and its dependence on the pillars from these weights, so a query records a
// few tape nodes over the pillars instead of the whole tridiagonal solve.
//
//   const Dual df = with_weights(plain_value, cubic_spline_weights(t, times), factors);
#pragma once

#include <span>

#include "ad/scalar.hpp"
#include "math/interpolation/interpolator.hpp"

namespace corvane {

// dS(x)/dy_i for the natural spline through (xs, y) (at least two strictly increasing
// abscissae, checked by the caller), evaluated on the interval the spline uses for x: the
// one whose left node is the last at or below x, the end intervals outside. The span
// refers to a buffer of the calling thread, valid until its next call.
std::span<const double> cubic_spline_weights(double x, std::span<const double> xs);

// value + sum_i w_i (y_i - value(y_i)): exactly `value`, with first-order dependence w_i on
// each y_i; weights of zero are left out. One tape node per four pillars while recording.
Dual with_weights(double value, std::span<const double> weights, std::span<const Dual> ys);

// An AD curve's value at the plain time t over its pillars (`times`, the same times as
// constants in `abscissae`, the values in `ys` and their plain values in `plain_ys`). The
// cubic spline takes its value and its errors from the plain spline and its dependence on
// the pillars from the weights; the other schemes run over the constants, which records
// one node and allocates nothing.
Dual interpolate_over_times(Interpolator interpolator, double t, std::span<const double> times,
                            std::span<const Dual> abscissae, std::span<const double> plain_ys,
                            std::span<const Dual> ys, bool enable_extrapolation);
// The same over nodes that passed the scheme's node checks and have not changed since.
Dual interpolate_over_checked_times(Interpolator interpolator, double t, std::span<const double> times,
                                    std::span<const Dual> abscissae, std::span<const double> plain_ys,
                                    std::span<const Dual> ys, bool enable_extrapolation);

}  // namespace corvane
