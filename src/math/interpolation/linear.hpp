// Linear interpolation over ascending abscissae; with extrapolation enabled the first or
// last segment is continued beyond the data. A point on an interior node uses the
// segment to its left.
//
//   const double r = LinearInterpolator<double>::interpolate(1.5, xs, ys, false);
#pragma once

#include <optional>
#include <span>
#include <string>

#include "ad/scalar.hpp"

namespace corvane {

template <Scalar T>
struct LinearInterpolator {
  // Needs at least two finite nodes with strictly increasing abscissae, as many
  // ordinates, and a finite point; throws CvError::Interpolation otherwise, and for a
  // point outside the nodes when extrapolation is disabled.
  static T interpolate(const T& x, std::span<const T> xs, std::span<const T> ys, bool enable_extrapolation);
  // The node checks of `interpolate` alone.
  static void check_nodes(std::span<const T> xs, std::span<const T> ys);
  // The same checks without the throw: the first fault's text (the error's detail), else
  // none.
  [[nodiscard]] static std::optional<std::string> node_fault(std::span<const T> xs, std::span<const T> ys);
  // `interpolate` on nodes that already passed `check_nodes`: a curve queried many times
  // over fixed nodes checks them once. The point is still checked.
  static T interpolate_on_checked_nodes(const T& x, std::span<const T> xs, std::span<const T> ys,
                                        bool enable_extrapolation);
};

extern template struct LinearInterpolator<double>;
extern template struct LinearInterpolator<Dual>;

}  // namespace corvane
