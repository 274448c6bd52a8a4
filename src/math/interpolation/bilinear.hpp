// Bilinear interpolation of a volatility surface's nodes at (expiry, smile key): the
// two-dimensional multilinear scheme over points given as (first, second, value).
//
//   auto vol = BilinearInterpolator<Dual>::interpolate_with_extrapolation(points, 1.5, 0.01, ExtrapolationPolicy::Flat);
#pragma once

#include <optional>
#include <vector>

#include "ad/scalar.hpp"
#include "math/interpolation/extrapolation.hpp"

namespace corvane {

template <Scalar T>
struct BilinearPoint {
  double first;
  double second;
  T value;
};

template <Scalar T>
struct BilinearInterpolator {
  // No value in the cases listed for multilinear_interpolate.
  static std::optional<T> interpolate_with_extrapolation(std::vector<BilinearPoint<T>> points, double first,
                                                         double second, ExtrapolationPolicy policy);
};

extern template struct BilinearInterpolator<double>;
extern template struct BilinearInterpolator<Dual>;

}  // namespace corvane
