// The standard normal distribution function Phi(x) = P(Z <= x), accurate to about one
// part in 1e15 wherever the result is a normal double (x above about -37.5), and its
// density. Over Dual the sensitivities are those of Phi itself: phi(x) and -x phi(x).
//
//   const double n_d1 = norm_cdf(d1);
#pragma once

namespace corvane {

template <class T>
T norm_cdf(const T& x);

extern template double norm_cdf<double>(const double&);

}  // namespace corvane
