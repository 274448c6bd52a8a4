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
#include <span>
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

// The two halves of multilinear_interpolate, for an object that keeps its nodes and asks
// many queries: prepare_multilinear_nodes checks the nodes once and puts them in the
// order the search needs (false, with the nodes in any order, where
// multilinear_interpolate gives no value whatever the query); interpolate_prepared
// answers one query without allocating. Together they give multilinear_interpolate's
// results bit for bit.
template <std::size_t N, Scalar T>
bool prepare_multilinear_nodes(std::vector<MultilinearNode<N, T>>& nodes);
template <std::size_t N, Scalar T>
std::optional<T> interpolate_prepared(const std::array<double, N>& query, std::span<const MultilinearNode<N, T>> nodes,
                                      ExtrapolationPolicy policy);

extern template std::optional<double> multilinear_interpolate<2, double>(const std::array<double, 2>&,
                                                                 std::vector<MultilinearNode<2, double>>, ExtrapolationPolicy);
extern template std::optional<Dual> multilinear_interpolate<2, Dual>(const std::array<double, 2>&,
                                                                 std::vector<MultilinearNode<2, Dual>>, ExtrapolationPolicy);
extern template std::optional<double> multilinear_interpolate<3, double>(const std::array<double, 3>&,
                                                                 std::vector<MultilinearNode<3, double>>, ExtrapolationPolicy);
extern template std::optional<Dual> multilinear_interpolate<3, Dual>(const std::array<double, 3>&,
                                                                 std::vector<MultilinearNode<3, Dual>>, ExtrapolationPolicy);

extern template bool prepare_multilinear_nodes<2, Dual>(std::vector<MultilinearNode<2, Dual>>&);
extern template bool prepare_multilinear_nodes<3, Dual>(std::vector<MultilinearNode<3, Dual>>&);
extern template std::optional<double> interpolate_prepared<2, double>(const std::array<double, 2>&,
                                                                      std::span<const MultilinearNode<2, double>>,
                                                                      ExtrapolationPolicy);
extern template std::optional<double> interpolate_prepared<3, double>(const std::array<double, 3>&,
                                                                      std::span<const MultilinearNode<3, double>>,
                                                                      ExtrapolationPolicy);
extern template std::optional<Dual> interpolate_prepared<2, Dual>(const std::array<double, 2>&,
                                                                  std::span<const MultilinearNode<2, Dual>>, ExtrapolationPolicy);
extern template std::optional<Dual> interpolate_prepared<3, Dual>(const std::array<double, 3>&,
                                                                  std::span<const MultilinearNode<3, Dual>>, ExtrapolationPolicy);

}  // namespace corvane
