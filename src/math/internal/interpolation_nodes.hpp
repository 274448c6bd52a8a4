// Checks and searches shared by the one-dimensional schemes. The data are borrowed per
// call, so every call checks them: a curve's pillars are few, and a silent wrong number
// from unsorted or non-finite nodes costs far more than one pass over them.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "ad/scalar.hpp"
#include "utils/number_text.hpp"
#include "utils/cv_error.hpp"

namespace corvane {

// As many ordinates as abscissae, all finite, abscissae strictly increasing: the first
// fault, worded as the detail of the scheme's Interpolation error, else none.
template <Scalar T>
std::optional<std::string> interpolation_nodes_fault(std::span<const T> xs, std::span<const T> ys) {
  if (ys.size() != xs.size()) return "x and y arrays must have the same length.";
  for (std::size_t i = 0; i < xs.size(); ++i) {
    const double x = value(xs[i]);
    const double y = value(ys[i]);
    if (!std::isfinite(x)) {
      return "Interpolation nodes must be finite, got " + number_text(x) + " at xs[" + std::to_string(i) + "]";
    }
    if (!std::isfinite(y)) {
      return "Interpolation nodes must be finite, got " + number_text(y) + " at ys[" + std::to_string(i) + "]";
    }
    if (i > 0 && !(value(xs[i - 1]) < x)) {
      return "Interpolation abscissae must be strictly increasing, got " + number_text(x) + " after " +
             number_text(value(xs[i - 1])) + " at xs[" + std::to_string(i) + "]";
    }
  }
  return std::nullopt;
}

// Every check_nodes: the fault its node_fault found, as the Interpolation error.
inline void throw_if_node_fault(std::optional<std::string> fault) {
  if (fault) throw CvError::interpolation(std::move(*fault));
}

// Why a query point cannot be read: not finite, or outside the nodes with extrapolation off.
enum class InterpolationPointFault : std::uint8_t { NonFinite, OutsideNodes };

// The query point must be finite; outside [xs[0], xs[n-1]] it needs extrapolation enabled.
// The first fault, else none.
template <Scalar T>
std::optional<InterpolationPointFault> interpolation_point_fault(double x, std::span<const T> xs,
                                                                 bool enable_extrapolation) {
  if (!std::isfinite(x)) return InterpolationPointFault::NonFinite;
  if (!enable_extrapolation && (x < value(xs.front()) || x > value(xs.back()))) {
    return InterpolationPointFault::OutsideNodes;
  }
  return std::nullopt;
}

// The Interpolation error of a point fault at x, kept out of line so the check itself
// inlines into every query.
[[noreturn, gnu::noinline, gnu::cold]] inline void throw_interpolation_point_fault(InterpolationPointFault fault,
                                                                                   double x) {
  if (fault == InterpolationPointFault::NonFinite) {
    throw CvError::interpolation("Interpolation point must be finite, got " + number_text(x));
  }
  throw CvError::interpolation("Extrapolation is not enabled, and the provided value is outside the range.");
}

template <Scalar T>
void check_interpolation_point(double x, std::span<const T> xs, bool enable_extrapolation) {
  if (const auto fault = interpolation_point_fault(x, xs, enable_extrapolation)) {
    throw_interpolation_point_fault(*fault, x);
  }
}

// The number of abscissae strictly below x: a point on a node xs[i] gives i. The halving
// steps pick their half with a conditional move, not a branch: curve queries land in
// segments no predictor can guess, and a mispredicted step costs more than the step.
template <Scalar T>
std::size_t insertion_index(double x, std::span<const T> xs) {
  std::size_t base = 0;
  std::size_t length = xs.size();
  while (length > 1) {
    const std::size_t half = length / 2;
    base = value(xs[base + half]) < x ? base + half : base;
    length -= half;
  }
  return length == 1 && value(xs[base]) < x ? base + 1 : base;
}

// The number of abscissae at or below x.
template <Scalar T>
std::size_t upper_index(double x, std::span<const T> xs) {
  const auto it = std::upper_bound(xs.begin(), xs.end(), x,
                                   [](double point, const T& node) { return point < value(node); });
  return static_cast<std::size_t>(it - xs.begin());
}

// The segment (a, b) of linear and log-linear interpolation and the node the value is
// anchored at: a point on an interior node xs[i] uses the segment (i-1, i) to its left,
// points beyond the last node the last segment anchored at its right end.
struct LinearSegment {
  std::size_t a;
  std::size_t b;
  std::size_t anchor;
};

inline LinearSegment linear_segment(std::size_t index, std::size_t n) {
  if (index == n) return {n - 2, n - 1, n - 1};
  if (index == 0) return {0, 1, 0};
  return {index - 1, index, index - 1};
}

}  // namespace corvane
