#include "math/interpolation/cubic_spline.hpp"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

#include "math/internal/interpolation_nodes.hpp"

namespace corvane {
namespace {

// a b + c: one rounding in plain numbers; over Dual a product and a sum, whose partials
// the tape needs anyway.
template <class T>
T fmadd(const T& a, const T& b, const T& c) {
  if constexpr (std::is_same_v<T, double>) {
    return std::fma(a, b, c);
  } else {
    const T value = a * b + c;
    return value;
  }
}

// The second derivatives ("moments") at every node, n >= 3, with the natural end
// conditions M[0] = M[n-1] = 0. The interior rows form a diagonally dominant tridiagonal
// system for strictly increasing abscissae, so the Thomas algorithm needs no pivoting.
template <class T>
std::vector<T> compute_moments(std::span<const T> xs, std::span<const T> ys) {
  const std::size_t n = xs.size();
  const std::size_t rows = n - 2;
  const T zero(0.0);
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
    const T den = fmadd<T>(-sub[r], c[r - 1], diag[r]);
    c[r] = super[r] / den;
    d[r] = fmadd<T>(-sub[r], d[r - 1], rhs[r]) / den;
  }
  std::vector<T> moments(n, zero);
  moments[n - 2] = d[rows - 1];
  for (std::size_t k = n - 3; k >= 1; --k) moments[k] = fmadd<T>(-c[k - 1], moments[k + 1], d[k - 1]);
  return moments;
}

template <class T>
T evaluate_interval(const T& x, std::span<const T> xs, std::span<const T> ys, const std::vector<T>& moments,
                    std::size_t k) {
  const T h = xs[k + 1] - xs[k];
  const T a = (xs[k + 1] - x) / h;
  const T b = (x - xs[k]) / h;
  const T lin = fmadd<T>(a, ys[k], ys[k + 1] * b);
  const T a3 = fmadd<T>(a * a, a, -a);
  const T b3 = fmadd<T>(b * b, b, -b);
  const T s = fmadd<T>(a3, moments[k], b3 * moments[k + 1]);
  const T value = ((h * h) * s) / 6.0 + lin;
  return value;
}

}  // namespace

template <class T>
T CubicSplineInterpolator<T>::interpolate(const T& x, std::span<const T> xs, std::span<const T> ys,
                                          bool enable_extrapolation) {
  if (xs.size() <= 1) throw CvError::interpolation("Cubic spline requires at least 2 data points.");
  check_interpolation_nodes(xs, ys);
  const double point = primal(x);
  check_interpolation_point(point, xs, enable_extrapolation);
  if (xs.size() == 2) {
    const T slope = (ys[1] - ys[0]) / (xs[1] - xs[0]);
    return fmadd<T>(slope, x - xs[0], ys[0]);
  }
  const auto moments = compute_moments(xs, ys);
  // The interval whose left node is the last at or below x: a point on an interior node
  // is evaluated on the interval to its right, points outside on the end intervals.
  const std::size_t at_or_below = upper_index(point, xs);
  const std::size_t k = std::min(at_or_below == 0 ? 0 : at_or_below - 1, xs.size() - 2);
  return evaluate_interval(x, xs, ys, moments, k);
}

template struct CubicSplineInterpolator<double>;

}  // namespace corvane
