#include "math/probability/norm_cdf.hpp"

#include <cmath>
#include <type_traits>

namespace corvane {
namespace {

// 1/sqrt(2) as the nearest double plus the rounding it leaves out.
constexpr double kInvSqrt2 = 0.7071067811865476;
constexpr double kInvSqrt2Low = -4.833646656726457e-17;
constexpr double kTwoOverSqrtPi = 1.1283791670955126;
constexpr double kInvSqrtTwoPi = 0.3989422804014327;

// Phi(x) = erfc(-x / sqrt 2) / 2. Rounding -x / sqrt 2 to a double moves the argument by
// up to |x| ulps, which changes erfc in the tail by a relative 2 z dz (about 1e-13 at
// x = -37); the dropped part dz is recovered exactly with a fused multiply-add and put
// back to first order through erfc'(z) = -2/sqrt(pi) exp(-z^2).
double norm_cdf_value(double x) {
  if (std::isinf(x)) return x > 0 ? 1.0 : 0.0;
  const double z = -x * kInvSqrt2;
  const double dz = std::fma(-x, kInvSqrt2, -z) - x * kInvSqrt2Low;
  const double tail = std::erfc(z);
  return 0.5 * (tail - dz * kTwoOverSqrtPi * std::exp(-z * z));
}

// phi(x). x^2 = hi + lo exactly; exp(-hi/2) exp(-lo/2) avoids the relative error of
// |x|^2 ulps that rounding x^2 would cost in the tail.
double norm_pdf(double x) {
  const double hi = x * x;
  const double lo = std::fma(x, x, -hi);
  return kInvSqrtTwoPi * std::exp(-0.5 * hi) * (1.0 - 0.5 * lo);
}

}  // namespace

template <Scalar T>
T norm_cdf(const T& x) {
  if constexpr (std::is_same_v<T, double>) {
    return norm_cdf_value(x);
  } else {
    const double v = value(x);
    const double p = norm_cdf_value(v);
    const double density = norm_pdf(v);
    // Where the density underflows Phi is exactly 0 or 1 in doubles: a flat constant.
    if (!std::isfinite(v) || density == 0.0) return T(p);
    // The second-order Taylor polynomial about v: exactly Phi's value, slope and curvature
    // at v, so both the tape and the nested forward parts carry the true derivatives
    // (phi and -v phi) rather than those of an approximation.
    const double half_curvature = -0.5 * v * density;
    const T result = (x - v) * (density + (x - v) * half_curvature) + p;
    return result;
  }
}

template double norm_cdf<double>(const double&);
template Dual norm_cdf<Dual>(const Dual&);

}  // namespace corvane
