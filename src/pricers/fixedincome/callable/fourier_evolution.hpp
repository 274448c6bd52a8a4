// The two numerical steps of the backward Fourier evolution of a Gaussian short-rate
// state: the conditional expectation over one time step, a circular convolution of the
// values on a uniform periodic grid with a Gaussian density done through the FFT, and
// linear interpolation on a uniform grid with flat ends.
//
//   std::vector<double> w = gaussian_fourier_evolution<double>(values, 0.0004, 0.01);
//   double at_zero = interpolate_uniform<double>(w, -h, dx, 0.0);
#pragma once

#include <span>
#include <vector>

#include "ad/scalar.hpp"

namespace corvane {

// The values convolved with the centred Gaussian density of the given variance on the
// periodic grid of spacing `spacing` and length values.size() (a power of two): bin j of
// the spectrum is damped by exp(-0.5 variance omega_j^2), omega_j = 2 pi m_j / (spacing N)
// with m_j the signed frequency of bin j. InvalidValue "FFT length must be a power of
// two" for another length.
template <Scalar T>
std::vector<T> gaussian_fourier_evolution(std::span<const T> values, const T& variance, const T& spacing);

// The linear interpolation at x of values given at x0 + i spacing, flat beyond both ends.
// InvalidValue for an empty list and for a position that is not a number.
template <Scalar T>
T interpolate_uniform(std::span<const T> values, const T& x0, const T& spacing, const T& x);

extern template std::vector<double> gaussian_fourier_evolution<double>(std::span<const double>, const double&,
                                                                       const double&);
extern template std::vector<Dual> gaussian_fourier_evolution<Dual>(std::span<const Dual>, const Dual&, const Dual&);
extern template double interpolate_uniform<double>(std::span<const double>, const double&, const double&,
                                                   const double&);
extern template Dual interpolate_uniform<Dual>(std::span<const Dual>, const Dual&, const Dual&, const Dual&);

}  // namespace corvane
