/*
 * Takes grid values across one time step by damping their spectrum, and reads values that lie
 * between grid nodes. Both functions run over double and Dual: bins and cells are chosen on plain
 * numbers, while the arithmetic stays in the scalar type so that derivatives carry through.
 */
#include "pricers/fixedincome/callable/fourier_evolution.hpp"

#include <cmath>
#include <cstddef>
#include <numbers>

#include "math/complex.hpp"
#include "math/fft.hpp"
#include "utils/cv_error.hpp"

namespace corvane {

template <Scalar T>
std::vector<T> gaussian_fourier_evolution(std::span<const T> values, const T& variance, const T& spacing) {
  using std::exp;
  const std::size_t n = values.size();
  std::vector<Complex<T>> work;
  work.reserve(n);
  for (const T& v : values) work.push_back({v, T{}});
  fft_core<T>(work, true);
  const double length = static_cast<double>(n);
  const T period = spacing * length;
  for (std::size_t j = 0; j < n; ++j) {
    // Frequencies above the Nyquist bin are the negative ones; the damping is even in
    // them, so the kernel is real and symmetric and the result real.
    const double m = j <= n / 2 ? static_cast<double>(j) : static_cast<double>(j) - length;
    // With 8 values and spacing 0.01 the period is 0.08, so bins 1 and 7 have m = 1 and -1 and
    // omega of about ±78.5. At variance 0.0004 both are damped by about 0.29. Bin 0 has omega 0
    // and damping 1, which preserves the mean of the values.
    const T omega = (2.0 * std::numbers::pi * m) / period;
    const T damping = exp(-0.5 * variance * omega * omega);
    work[j].re = work[j].re * damping;
    work[j].im = work[j].im * damping;
  }
  // The backward transform does not scale, so the convolution divides by N once here
  // (ifft would divide already).
  fft_core<T>(work, false);
  std::vector<T> result;
  result.reserve(n);
  for (const Complex<T>& z : work) result.push_back(z.re / length);
  return result;
}

template <Scalar T>
T interpolate_uniform(std::span<const T> values, const T& x0, const T& spacing, const T& x) {
  if (values.empty()) throw CvError::invalid_value("Uniform interpolation needs at least one value");
  const T u = (x - x0) / spacing;
  const double position = value(u);
  // NaN would fail both end tests below and reach the integer cast, which is undefined for it. It
  // arises, for example, as 0/0 when spacing is zero and x equals x0.
  if (std::isnan(position)) throw CvError::invalid_value("Uniform interpolation position is not a number");
  if (position <= 0.0) return values.front();
  const double last = static_cast<double>(values.size() - 1);
  if (position >= last) return values.back();
  const double below = std::floor(position);
  const auto i = static_cast<std::size_t>(below);
  // Only the plain cell index is subtracted, so the weight keeps the derivatives of x, x0 and
  // spacing. For x0 = -0.02, spacing 0.01 and x = 0.005, u is 2.5, giving the average of values 2
  // and 3. The end tests above guarantee that i + 1 exists.
  const T weight = u - below;
  return (1.0 - weight) * values[i] + weight * values[i + 1];
}

template std::vector<double> gaussian_fourier_evolution<double>(std::span<const double>, const double&,
                                                                const double&);
template std::vector<Dual> gaussian_fourier_evolution<Dual>(std::span<const Dual>, const Dual&, const Dual&);
template double interpolate_uniform<double>(std::span<const double>, const double&, const double&, const double&);
template Dual interpolate_uniform<Dual>(std::span<const Dual>, const Dual&, const Dual&, const Dual&);

}  // namespace corvane
