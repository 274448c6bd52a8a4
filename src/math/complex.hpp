// Complex<T>: a complex number over a number type, real part first. Over Dual each part
// carries its own tape node, which std::complex cannot hold.
//
//   std::vector<Complex<double>> grid(256, Complex<double>{0.0, 0.0});
#pragma once

namespace corvane {

template <class T>
struct Complex {
  T re;
  T im;
};

}  // namespace corvane
