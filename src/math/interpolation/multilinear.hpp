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
#include "math/interpolation/multilinear_line_hint.hpp"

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

// Prepared two-dimensional plain nodes seen as lines of one first coordinate, for runs of
// lookups through a hint (the caplets of a cap: one strike, expiries that only grow):
// interpolate_prepared's answer to the bit, the same brackets and blends of the same
// numbers, with the line search started from the hint and, when every line carries the
// same second coordinates, the second coordinate placed once for a run at one value.
class MultilinearLines {
 public:
  using Node = MultilinearNode<2, double>;

  MultilinearLines() = default;
  // Of nodes as prepare_multilinear_nodes left them; none gives no lines.
  explicit MultilinearLines(std::span<const Node> nodes);

  // `nodes` are those the lines were made of; `hint` is updated for the next lookup. The
  // value comes back through `out` with a flag (false where interpolate_prepared gives
  // none): an optional returned from a call that is not inlined passes through memory in
  // halves and is read back whole, which stalls a lookup this short.
  bool interpolate(const std::array<double, 2>& query, std::span<const Node> nodes, ExtrapolationPolicy policy,
                   MultilinearLineHint& hint, double& out) const;

 private:
  using Place = MultilinearLineHint::Place;
  // The nodes of one first coordinate, ascending in the second.
  struct Line {
    double first;
    std::size_t begin;
    std::size_t end;
  };
  // Where a second coordinate falls among the nodes of one line.
  struct KeyBracket {
    Place place;
    std::size_t offset;  // from the line's first node: the node at the key or below it
    double weight;       // towards the node after `offset`, when Between
  };

  static KeyBracket key_bracket(const Node* nodes, std::size_t count, double key);
  static bool value_in_line(const Node* nodes, std::size_t count, const KeyBracket* shared, double key,
                            ExtrapolationPolicy policy, double& out);
  std::size_t upper_line(double first, const MultilinearLineHint& hint) const;

  std::vector<Line> lines_;  // by ascending first coordinate
  bool share_keys_ = false;  // every line has the first line's second coordinates
};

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
