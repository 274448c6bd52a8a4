// Multilinear interpolation over scattered nodes that lie on grid lines, dimension by
// dimension: in the first coordinate the query is bracketed by two lines of nodes, each
// line is interpolated in the next coordinate on its own nodes, and the results are
// blended. Lines need not share their nodes (each expiry may carry its own strikes).
// Outside the nodes of a line the ExtrapolationPolicy decides: Reject gives no value,
// Flat clamps to the nearest node line.
//
//   auto vol = multilinear_interpolate<2, Dual>({expiry, strike}, std::move(nodes), ExtrapolationPolicy::Flat);
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "ad/scalar.hpp"
#include "math/interpolation/extrapolation.hpp"

namespace corvane {

template <std::size_t N, Scalar T>
struct MultilinearNode {
  std::array<double, N> coordinates;
  T value;
};

// No value (never an error) for a non-finite query, no nodes, a non-finite node
// coordinate or value, two nodes at the same coordinates (-0 and +0 alike), or a query
// that the nodes do not cover under Reject. Nodes may come in any order. Over Dual each
// blend is one tape node; a query on a node records none.
template <std::size_t N, Scalar T>
std::optional<T> multilinear_interpolate(const std::array<double, N>& query, std::vector<MultilinearNode<N, T>> nodes,
                                         ExtrapolationPolicy policy);

extern template std::optional<double> multilinear_interpolate<2, double>(const std::array<double, 2>&,
                                                                 std::vector<MultilinearNode<2, double>>, ExtrapolationPolicy);
extern template std::optional<Dual> multilinear_interpolate<2, Dual>(const std::array<double, 2>&,
                                                                 std::vector<MultilinearNode<2, Dual>>, ExtrapolationPolicy);
extern template std::optional<double> multilinear_interpolate<3, double>(const std::array<double, 3>&,
                                                                 std::vector<MultilinearNode<3, double>>, ExtrapolationPolicy);
extern template std::optional<Dual> multilinear_interpolate<3, Dual>(const std::array<double, 3>&,
                                                                 std::vector<MultilinearNode<3, Dual>>, ExtrapolationPolicy);

}  // namespace corvane
