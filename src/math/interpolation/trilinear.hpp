// Trilinear interpolation of a volatility cube's nodes at (expiry, tenor, smile key): the
// three-dimensional multilinear scheme over points given as (first, second, third, value).
//
//   auto vol = TrilinearInterpolator<Dual>::interpolate_with_extrapolation(points, 1.0, 5.0, 0.0, ExtrapolationPolicy::Reject);
#pragma once

#include <optional>
#include <vector>

#include "ad/scalar.hpp"
#include "math/interpolation/extrapolation.hpp"

namespace corvane {

template <Scalar T>
struct TrilinearPoint {
  double first;
  double second;
  double third;
  T value;
};

template <Scalar T>
struct TrilinearInterpolator {
  // No value in the cases listed for multilinear_interpolate.
  static std::optional<T> interpolate_with_extrapolation(std::vector<TrilinearPoint<T>> points, double first,
                                                         double second, double third, ExtrapolationPolicy policy);
};

extern template struct TrilinearInterpolator<double>;
extern template struct TrilinearInterpolator<Dual>;

}  // namespace corvane
