// Radix-2 fast Fourier transform, in place on a power-of-two sequence:
// forward X[k] = sum_j x[j] e^(-2 pi i jk/n), backward the same with e^(+2 pi i jk/n)
// and no scaling; ifft is the backward transform divided by n.
//
//   fft_core<double>(grid, true); damp(grid); ifft<double>(grid);
#pragma once

#include <span>

#include "ad/scalar.hpp"
#include "math/complex.hpp"

namespace corvane {

// Lengths 0 and 1 are left as they are. Any other length that is not a power of two
// throws CvError::InvalidValue and leaves the data untouched.
template <Scalar T>
void fft_core(std::span<Complex<T>> data, bool forward);

template <Scalar T>
void ifft(std::span<Complex<T>> data);

extern template void fft_core<double>(std::span<Complex<double>>, bool);
extern template void ifft<double>(std::span<Complex<double>>);
extern template void fft_core<Dual>(std::span<Complex<Dual>>, bool);
extern template void ifft<Dual>(std::span<Complex<Dual>>);

}  // namespace corvane
