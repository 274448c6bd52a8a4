// VolatilityGrid: the nodes of a surface (N = 2) or cube (N = 3) kept in the order the
// multilinear search needs, checked and sorted once when the object is built. Nodes never
// move; put_pillars_on_tape changes only their tape references, so lookups allocate
// nothing and give what sorting the node list at every lookup would give, bit for bit.
// Beside the Dual nodes the grid keeps their plain values, in the same order, fixed when it
// is built: a lookup on plain numbers for a valuation nothing sweeps back, safe to share
// between threads since nothing writes them. A surface's grid (N = 2) also keeps where each
// expiry line of nodes starts, so a plain lookup with a hint searches lines, not nodes.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "ad/dual.hpp"
#include "math/interpolation/multilinear.hpp"
#include "volatility/volatility_lookup_hint.hpp"

namespace corvane::internal {

template <std::size_t N>
class VolatilityGrid {
 public:
  using Node = MultilinearNode<N, Dual>;
  using PlainNode = MultilinearNode<N, double>;

  // `nodes` in node order (the order of labels and pillars). valid() is false where every
  // lookup would fail: no nodes, a coordinate or value that is not finite, two nodes at
  // the same coordinates.
  explicit VolatilityGrid(std::vector<Node> nodes);

  bool valid() const { return valid_; }
  std::optional<Dual> interpolate(const std::array<double, N>& query, ExtrapolationPolicy policy) const;
  // The value part of interpolate's answer, bit for bit: the same search and blends over
  // the plain node values, whose steps are the value parts' own.
  std::optional<double> plain_interpolate(const std::array<double, N>& query, ExtrapolationPolicy policy) const;
  // plain_interpolate's answer again, bit for bit, for a run of lookups through `hint`
  // (MultilinearLines), which is updated for the next lookup.
  std::optional<double> plain_interpolate(const std::array<double, N>& query, ExtrapolationPolicy policy,
                                          VolatilityLookupHint& hint) const
    requires(N == 2);

  // The plain lookup's slope in the last coordinate (the smile key), the others held: a
  // central difference over a small step of the key, one-sided where only one side can be
  // read (at the edge of a refusing extrapolation), 0 where neither can.
  double key_slope(const std::array<double, N>& query, ExtrapolationPolicy policy) const;

  std::size_t size() const { return position_.size(); }
  // The k-th node in node order.
  const Node& node(std::size_t k) const { return sorted_[position_[k]]; }
  // Every node a fresh leaf of the calling thread's tape, in node order (constants when it
  // does not record).
  void put_on_tape();

 private:
  std::vector<Node> sorted_;
  std::vector<PlainNode> plain_sorted_;  // sorted_'s coordinates and values; empty unless valid
  std::vector<std::size_t> position_;  // node order -> index in sorted_
  MultilinearLines lines_;              // of plain_sorted_, N = 2 only
  bool valid_ = false;
};

extern template class VolatilityGrid<2>;
extern template class VolatilityGrid<3>;

}  // namespace corvane::internal
