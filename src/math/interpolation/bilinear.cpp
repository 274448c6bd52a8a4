/*
 * Repacks each surface point as a two-coordinate node and leaves the interpolation, the policy and
 * the no-value cases to the multilinear scheme.
 */
#include "math/interpolation/bilinear.hpp"

#include <utility>

#include "math/interpolation/multilinear.hpp"

namespace corvane {

template <Scalar T>
std::optional<T> BilinearInterpolator<T>::interpolate_with_extrapolation(std::vector<BilinearPoint<T>> points,
                                                                         double first, double second,
                                                                         ExtrapolationPolicy policy) {
  std::vector<MultilinearNode<2, T>> nodes;
  nodes.reserve(points.size());
  // The points are this function's own copy, so their values can be moved out.
  for (auto& point : points) nodes.push_back({{point.first, point.second}, std::move(point.value)});
  return multilinear_interpolate<2, T>({first, second}, std::move(nodes), policy);
}

template struct BilinearInterpolator<double>;
template struct BilinearInterpolator<Dual>;

}  // namespace corvane
