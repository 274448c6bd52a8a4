/*
 * Evaluates the straight line through the two nodes of the segment chosen for a point. interpolate
 * runs the node checks and then the evaluation, which can also be called separately. node_fault
 * finds a fault as text, and check_nodes turns that text into an error.
 */
#include "math/interpolation/linear.hpp"

#include "math/internal/interpolation_nodes.hpp"

namespace corvane {

template <Scalar T>
T LinearInterpolator<T>::interpolate(const T& x, std::span<const T> xs, std::span<const T> ys,
                                     bool enable_extrapolation) {
  check_nodes(xs, ys);
  return interpolate_on_checked_nodes(x, xs, ys, enable_extrapolation);
}

template <Scalar T>
void LinearInterpolator<T>::check_nodes(std::span<const T> xs, std::span<const T> ys) {
  throw_if_node_fault(node_fault(xs, ys));
}

template <Scalar T>
std::optional<std::string> LinearInterpolator<T>::node_fault(std::span<const T> xs, std::span<const T> ys) {
  // Tested before the size check below, which an empty span would also fail with a less specific
  // message.
  if (xs.empty()) return "Interpolation data must contain at least one x value.";
  // One node gives no segment to interpolate on, and returning its ordinate for every
  // point would hide a curve built from too few quotes.
  if (xs.size() < 2) return "Linear interpolation requires at least 2 data points.";
  return interpolation_nodes_fault(xs, ys);
}

template <Scalar T>
T LinearInterpolator<T>::interpolate_on_checked_nodes(const T& x, std::span<const T> xs, std::span<const T> ys,
                                                      bool enable_extrapolation) {
  const double point = value(x);
  check_interpolation_point(point, xs, enable_extrapolation);
  const auto [a, b, anchor] = linear_segment(insertion_index(point, xs), xs.size());
  // Strictly increasing abscissae keep the divisor nonzero. Between (1, 3) and (2, 5) at x = 1.5,
  // anchoring on the left node gives 2 * 0.5 / 1 + 3 = 4.
  const T result = ((ys[b] - ys[a]) * (x - xs[anchor])) / (xs[b] - xs[a]) + ys[anchor];
  return result;
}

template struct LinearInterpolator<double>;
template struct LinearInterpolator<Dual>;

}  // namespace corvane
