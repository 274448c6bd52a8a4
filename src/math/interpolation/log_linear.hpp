// Log-linear interpolation: linear interpolation of the logarithm of positive ordinates,
// the usual scheme for discount factors (piecewise-constant forward rates). Segments,
// ties and extrapolation as in LinearInterpolator.
//
//   const double df = LogLinearInterpolator<double>::interpolate(t, times, discount_factors, true);
#pragma once

#include <optional>
#include <span>
#include <string>

#include "ad/scalar.hpp"

namespace corvane {

template <Scalar T>
struct LogLinearInterpolator {
  // As LinearInterpolator, and every ordinate must be strictly positive (a logarithm of
  // zero or of a negative number would hand back a NaN or infinite "value").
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

extern template struct LogLinearInterpolator<double>;
extern template struct LogLinearInterpolator<Dual>;

}  // namespace corvane
