#include "math/interpolation/cubic_spline.hpp"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

#include "math/internal/interpolation_nodes.hpp"

namespace corvane {
namespace {

// c - a b and a^3 - a: one rounding each in plain numbers; over Dual one tape node each,
// whose partials the sweep needs anyway.
template <Scalar T>
T minus_product(const T& c, const T& a, const T& b) {
  if constexpr (std::is_same_v<T, double>) {
    return std::fma(-a, b, c);
  } else {
    const T result = c - a * b;
    return result;
  }
}

template <Scalar T>
T cube_minus_self(const T& a) {
  if constexpr (std::is_same_v<T, double>) {
    return std::fma(a * a, a, -a);
  } else {
    const T result = a * a * a - a;
    return result;
  }
}

// The second derivatives ("moments") at every node, n >= 3, with the natural end
// conditions M[0] = M[n-1] = 0. The interior rows form a diagonally dominant tridiagonal
// system for strictly increasing abscissae, so the Thomas algorithm needs no pivoting.
template <Scalar T>
std::vector<T> compute_moments(std::span<const T> xs, std::span<const T> ys) {
  const std::size_t n = xs.size();
  const std::size_t rows = n - 2;
  const T zero{};
  std::vector<T> h;
  h.reserve(n - 1);
  for (std::size_t i = 0; i + 1 < n; ++i) h.push_back(xs[i + 1] - xs[i]);

  std::vector<T> sub(rows, zero), diag(rows, zero), super(rows, zero), rhs(rows, zero);
  for (std::size_t i = 1; i + 1 < n; ++i) {
    const std::size_t r = i - 1;
    sub[r] = h[i - 1];
    diag[r] = 2.0 * (h[i - 1] + h[i]);
    super[r] = h[i];
    rhs[r] = 6.0 * ((ys[i + 1] - ys[i]) / h[i] - (ys[i] - ys[i - 1]) / h[i - 1]);
  }
  std::vector<T> c(rows, zero), d(rows, zero);
  c[0] = super[0] / diag[0];
  d[0] = rhs[0] / diag[0];
  for (std::size_t r = 1; r < rows; ++r) {
    const T den = minus_product(diag[r], sub[r], c[r - 1]);
    c[r] = super[r] / den;
    d[r] = minus_product(rhs[r], sub[r], d[r - 1]) / den;
  }
  std::vector<T> moments(n, zero);
  moments[n - 2] = d[rows - 1];
  for (std::size_t k = n - 3; k >= 1; --k) moments[k] = minus_product(d[k - 1], c[k - 1], moments[k + 1]);
  return moments;
}

template <Scalar T>
T evaluate_interval(const T& x, std::span<const T> xs, std::span<const T> ys, const std::vector<T>& moments,
                    std::size_t k) {
  const T h = xs[k + 1] - xs[k];
  const T a = (xs[k + 1] - x) / h;
  const T b = (x - xs[k]) / h;
  if constexpr (std::is_same_v<T, double>) {
    const double lin = std::fma(a, ys[k], ys[k + 1] * b);
    const double s = std::fma(cube_minus_self(a), moments[k], cube_minus_self(b) * moments[k + 1]);
    return ((h * h) * s) / 6.0 + lin;
  } else {
    const T lin = a * ys[k] + b * ys[k + 1];
    const T s = cube_minus_self(a) * moments[k] + cube_minus_self(b) * moments[k + 1];
    const T result = lin + s * (h * h) / 6.0;
    return result;
  }
}

}  // namespace

template <Scalar T>
T CubicSplineInterpolator<T>::interpolate(const T& x, std::span<const T> xs, std::span<const T> ys,
                                          bool enable_extrapolation) {
  check_nodes(xs, ys);
  return interpolate_on_checked_nodes(x, xs, ys, enable_extrapolation);
}

template <Scalar T>
void CubicSplineInterpolator<T>::check_nodes(std::span<const T> xs, std::span<const T> ys) {
  throw_if_node_fault(node_fault(xs, ys));
}

template <Scalar T>
std::optional<std::string> CubicSplineInterpolator<T>::node_fault(std::span<const T> xs, std::span<const T> ys) {
  if (xs.size() <= 1) return "Cubic spline requires at least 2 data points.";
  return interpolation_nodes_fault(xs, ys);
}

template <Scalar T>
T CubicSplineInterpolator<T>::interpolate_on_checked_nodes(const T& x, std::span<const T> xs, std::span<const T> ys,
                                                           bool enable_extrapolation) {
  const double point = value(x);
  check_interpolation_point(point, xs, enable_extrapolation);
  if (xs.size() == 2) {
    if constexpr (std::is_same_v<T, double>) {
      return std::fma((ys[1] - ys[0]) / (xs[1] - xs[0]), x - xs[0], ys[0]);
    } else {
      const T result = ys[0] + ((ys[1] - ys[0]) / (xs[1] - xs[0])) * (x - xs[0]);
      return result;
    }
  }
  const auto moments = compute_moments(xs, ys);
  // The interval whose left node is the last at or below x: a point on an interior node
  // is evaluated on the interval to its right, points outside on the end intervals.
  const std::size_t at_or_below = upper_index(point, xs);
  const std::size_t k = std::min(at_or_below == 0 ? 0 : at_or_below - 1, xs.size() - 2);
  return evaluate_interval(x, xs, ys, moments, k);
}

template struct CubicSplineInterpolator<double>;
template struct CubicSplineInterpolator<Dual>;

}  // namespace corvane
