/*
 * Repackages each point as a three-coordinate node and returns whatever multilinear_interpolate
 * gives for the query and policy, empty result included.
 */
#include "math/interpolation/trilinear.hpp"

#include <utility>

#include "math/interpolation/multilinear.hpp"

namespace corvane {

template <Scalar T>
std::optional<T> TrilinearInterpolator<T>::interpolate_with_extrapolation(std::vector<TrilinearPoint<T>> points,
                                                                          double first, double second, double third,
                                                                          ExtrapolationPolicy policy) {
  std::vector<MultilinearNode<3, T>> nodes;
  nodes.reserve(points.size());
  // Moving the value is fine because `points` is this function's own by-value copy and is not read
  // again.
  for (auto& point : points) nodes.push_back({{point.first, point.second, point.third}, std::move(point.value)});
  return multilinear_interpolate<3, T>({first, second, third}, std::move(nodes), policy);
}

// The member's body is visible only here, so other files link against these two instantiations.
template struct TrilinearInterpolator<double>;
template struct TrilinearInterpolator<Dual>;

}  // namespace corvane
