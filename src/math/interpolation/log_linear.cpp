/*
 * Interpolates geometrically between the two nodes of a segment, so the ratio of their ordinates
 * is spread evenly over the distance between them. Node checking and evaluation are separate steps
 * that interpolate runs in that order. The evaluation relies on the checks for positive ordinates
 * and does not test them again.
 */
#include "math/interpolation/log_linear.hpp"

#include <cmath>
#include <type_traits>

#include "math/internal/interpolation_nodes.hpp"

namespace corvane {
namespace {

template <Scalar T>
std::optional<std::string> non_positive_ordinate(std::span<const T> ys) {
  for (std::size_t i = 0; i < ys.size(); ++i) {
    // The negated comparison also catches NaN, which a test for <= 0.0 would let through.
    if (!(value(ys[i]) > 0.0)) {
      return "Log-linear interpolation requires positive ordinates, got " + number_text(value(ys[i])) + " at ys[" +
             std::to_string(i) + "]";
    }
  }
  return std::nullopt;
}

}  // namespace

template <Scalar T>
T LogLinearInterpolator<T>::interpolate(const T& x, std::span<const T> xs, std::span<const T> ys,
                                        bool enable_extrapolation) {
  check_nodes(xs, ys);
  return interpolate_on_checked_nodes(x, xs, ys, enable_extrapolation);
}

template <Scalar T>
void LogLinearInterpolator<T>::check_nodes(std::span<const T> xs, std::span<const T> ys) {
  throw_if_node_fault(node_fault(xs, ys));
}

template <Scalar T>
std::optional<std::string> LogLinearInterpolator<T>::node_fault(std::span<const T> xs, std::span<const T> ys) {
  if (xs.empty()) return "Interpolation data must contain at least one x value.";
  if (xs.size() < 2) return "Log-linear interpolation requires at least 2 data points.";
  // Runs before the positivity scan, so a fault in the general node rules is the one reported when
  // both are present. The scan alone would accept an infinite ordinate.
  if (std::optional<std::string> fault = interpolation_nodes_fault(xs, ys)) return fault;
  return non_positive_ordinate(ys);
}

template <Scalar T>
T LogLinearInterpolator<T>::interpolate_on_checked_nodes(const T& x, std::span<const T> xs, std::span<const T> ys,
                                                         bool enable_extrapolation) {
  // The plain value serves only the range check and the segment search; the formula uses x itself,
  // so a Dual keeps its derivatives.
  const double point = value(x);
  check_interpolation_point(point, xs, enable_extrapolation);
  const auto [a, b, anchor] = linear_segment(insertion_index(point, xs), xs.size());
  // ys[anchor] exp(w log(ys[b] / ys[a])): at w = 0 the anchor's ordinate comes back
  // exactly, and plain numbers take the same operations as Dual values, so a curve gives
  // the same bits in both.
  using std::exp;
  using std::log;
  // With ordinates 1.0 at x = 0 and 0.25 at x = 2, the point x = 1 anchored on the left gives
  // exp(log(0.25) * 0.5) = 0.5, where a straight line would give 0.625.
  const T result = ys[anchor] * exp(log(ys[b] / ys[a]) * ((x - xs[anchor]) / (xs[b] - xs[a])));
  return result;
}

template struct LogLinearInterpolator<double>;
template struct LogLinearInterpolator<Dual>;

}  // namespace corvane
