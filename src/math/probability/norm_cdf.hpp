// The standard normal distribution function Phi(x) = P(Z <= x), to about one part in
// 1e15 wherever the result is a normal double (x above about -37.5). Over Dual the
// sensitivities are those of Phi itself, phi(x) and -x phi(x), recorded as one node.
//
//   const double n_d1 = norm_cdf(d1);
#pragma once

#include "ad/scalar.hpp"

namespace corvane {

template <Scalar T>
T norm_cdf(const T& x);

extern template double norm_cdf<double>(const double&);
extern template Dual norm_cdf<Dual>(const Dual&);

}  // namespace corvane
