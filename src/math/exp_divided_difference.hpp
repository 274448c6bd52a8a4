// Divided differences of the exponential, exp[z_0, ..., z_n]: the integral of
// exp(s_0 z_0 + ... + s_n z_n) over the simplex s_i >= 0, s_0 + ... + s_n = 1 (Hermite-
// Genocchi). Integrals of products of exponentials over a period, such as the variance of a
// Gaussian model over a step, are these numbers; they stay accurate where the textbook
// quotients (e^z - 1) / z cancel, for points that meet or come close.
//
//   exp_divided_difference(std::array{0.0, z});  // (e^z - 1) / z, 1 at z = 0
//   exp_divided_difference(std::array{0.0, 0.0, z});  // (e^z - 1 - z) / z^2
#pragma once

#include <cstddef>
#include <span>

#include "ad/forward.hpp"

namespace corvane {

// At most this many points (the fifth divided difference).
inline constexpr std::size_t kMaxExpDividedDifferencePoints = 6;

// One to kMaxExpDividedDifferencePoints points in any order; repeated points give the
// derivatives' limits. Over Fwd2 the forward parts are those of the same function (the
// derivative in point i is the divided difference with z_i repeated), so a caller gets the
// derivatives in whatever the points depend on. InternalFault for no points or too many.
double exp_divided_difference(std::span<const double> points);
Fwd2 exp_divided_difference(std::span<const Fwd2> points);

}  // namespace corvane
