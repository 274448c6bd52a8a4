// Natural cubic spline: piecewise cubics with continuous first and second derivatives
// and zero second derivative at both ends. Beyond the data, with extrapolation enabled,
// the end interval's cubic is continued. The system is solved afresh on every call.
//
//   const double z = CubicSplineInterpolator<double>::interpolate(t, times, zero_rates, true);
#pragma once

#include <optional>
#include <span>
#include <string>

#include "ad/scalar.hpp"

namespace corvane {

template <Scalar T>
struct CubicSplineInterpolator {
  // Needs at least two finite nodes (two give the straight line) with strictly increasing
  // abscissae, as many ordinates, and a finite point; throws CvError::Interpolation
  // otherwise, and for a point outside the nodes when extrapolation is disabled.
  static T interpolate(const T& x, std::span<const T> xs, std::span<const T> ys, bool enable_extrapolation);
  // The node checks of `interpolate` alone.
  static void check_nodes(std::span<const T> xs, std::span<const T> ys);
  // The same checks without the throw: the first fault's text (the error's detail), else
  // none.
  [[nodiscard]] static std::optional<std::string> node_fault(std::span<const T> xs, std::span<const T> ys);
  // `interpolate` on nodes that already passed `check_nodes`; the point is still checked.
  static T interpolate_on_checked_nodes(const T& x, std::span<const T> xs, std::span<const T> ys,
                                        bool enable_extrapolation);
};

extern template struct CubicSplineInterpolator<double>;
extern template struct CubicSplineInterpolator<Dual>;

}  // namespace corvane
