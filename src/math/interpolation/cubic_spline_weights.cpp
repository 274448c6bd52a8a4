#include "math/interpolation/cubic_spline_weights.hpp"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "utils/internal_fault.hpp"

namespace corvane {

std::span<const double> cubic_spline_weights(double x, std::span<const double> xs) {
  const std::size_t n = xs.size();
  if (n < 2) throw InternalFault("cubic spline weights need two abscissae");
  thread_local std::vector<double> weights, z, c, diag;
  weights.assign(n, 0.0);
  const std::size_t at_or_below =
      static_cast<std::size_t>(std::upper_bound(xs.begin(), xs.end(), x) - xs.begin());
  const std::size_t k = std::min(at_or_below == 0 ? 0 : at_or_below - 1, n - 2);
  const double h = xs[k + 1] - xs[k];
  const double a = (xs[k + 1] - x) / h;
  const double b = (x - xs[k]) / h;
  weights[k] += a;
  weights[k + 1] += b;
  if (n == 2) return weights;

  // S also holds (h^2/6) [(a^3 - a) M_k + (b^3 - b) M_k+1], the moments M = K^-1 R y over
  // the interior nodes (M_0 = M_n-1 = 0). K is symmetric, so the weights of that part are
  // R^T K^-1 c with c the moment coefficients: one tridiagonal solve per query.
  const std::size_t rows = n - 2;  // interior node i + 1 is row i
  c.assign(rows, 0.0);
  if (k >= 1) c[k - 1] += h * h / 6.0 * (a * a * a - a);
  if (k + 1 <= rows) c[k] += h * h / 6.0 * (b * b * b - b);
  auto step = [&](std::size_t i) { return xs[i + 1] - xs[i]; };
  // Thomas algorithm: K has sub/super diagonal h_i between rows i and i + 1.
  diag.assign(rows, 0.0);
  z.assign(rows, 0.0);
  for (std::size_t r = 0; r < rows; ++r) {
    diag[r] = 2.0 * (step(r) + step(r + 1));
    z[r] = c[r];
    if (r > 0) {
      const double m = step(r) / diag[r - 1];
      diag[r] -= m * step(r);
      z[r] -= m * z[r - 1];
    }
  }
  for (std::size_t r = rows; r-- > 0;) {
    if (r + 1 < rows) z[r] -= step(r + 1) * z[r + 1];
    z[r] /= diag[r];
  }
  // Row r of R y is 6 ((y_r+2 - y_r+1) / h_r+1 - (y_r+1 - y_r) / h_r).
  for (std::size_t r = 0; r < rows; ++r) {
    const double left = 6.0 / step(r);
    const double right = 6.0 / step(r + 1);
    weights[r] += z[r] * left;
    weights[r + 1] -= z[r] * (left + right);
    weights[r + 2] += z[r] * right;
  }
  return weights;
}

Dual with_weights(double value, std::span<const double> weights, std::span<const Dual> ys) {
  if (weights.size() != ys.size()) throw InternalFault("one spline weight per ordinate expected");
  Dual result = Dual::constant(value);
  std::size_t i = 0;
  auto move = [&](std::size_t j) { return (ys[j] - corvane::value(ys[j])) * weights[j]; };
  for (; i + 4 <= ys.size(); i += 4) result = result + move(i) + move(i + 1) + move(i + 2) + move(i + 3);
  for (; i < ys.size(); ++i) {
    if (weights[i] != 0.0) result = result + move(i);
  }
  return result;
}

Dual interpolate_over_times(Interpolator interpolator, double t, std::span<const double> times,
                            std::span<const Dual> abscissae, std::span<const double> plain_ys,
                            std::span<const Dual> ys, bool enable_extrapolation) {
  if (interpolator == Interpolator::CubicSpline) {
    const double plain = interpolate<double>(interpolator, t, times, plain_ys, enable_extrapolation);
    return with_weights(plain, cubic_spline_weights(t, times), ys);
  }
  return interpolate<Dual>(interpolator, Dual::constant(t), abscissae, ys, enable_extrapolation);
}

Dual interpolate_over_checked_times(Interpolator interpolator, double t, std::span<const double> times,
                                    std::span<const Dual> abscissae, std::span<const double> plain_ys,
                                    std::span<const Dual> ys, bool enable_extrapolation) {
  if (interpolator == Interpolator::CubicSpline) {
    const double plain = interpolate_on_checked_nodes<double>(interpolator, t, times, plain_ys, enable_extrapolation);
    return with_weights(plain, cubic_spline_weights(t, times), ys);
  }
  return interpolate_on_checked_nodes<Dual>(interpolator, Dual::constant(t), abscissae, ys, enable_extrapolation);
}

}  // namespace corvane
