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
  // plain_interpolate's answer again, bit for bit: the same brackets and the same blends of
  // the same numbers, with the expiry search started from `hint` and, when every expiry
  // carries the same keys, the key's place in a line found once for a run at one key.
  // `hint` is updated for the next lookup.
  std::optional<double> plain_interpolate(const std::array<double, N>& query, ExtrapolationPolicy policy,
                                          VolatilityLookupHint& hint) const
    requires(N == 2);

  std::size_t size() const { return position_.size(); }
  // The k-th node in node order.
  const Node& node(std::size_t k) const { return sorted_[position_[k]]; }
  // Every node a fresh leaf of the calling thread's tape, in node order (constants when it
  // does not record).
  void put_on_tape();

 private:
  // The nodes of one expiry in plain_sorted_, ascending in key.
  struct ExpiryLine {
    double expiry;
    std::size_t begin;
    std::size_t end;
  };
  using KeyPlace = VolatilityLookupHint::KeyPlace;
  // Where a key falls among the nodes of one expiry line.
  struct KeyBracket {
    KeyPlace place;
    std::size_t offset;  // from the line's first node: the node at the key or below it
    double weight;       // towards the node after `offset`, when Between
  };

  static KeyBracket key_bracket(const PlainNode* nodes, std::size_t count, double key);
  static bool value_in_line(const PlainNode* nodes, std::size_t count, const KeyBracket* shared, double key,
                            ExtrapolationPolicy policy, double& out);
  std::size_t upper_line(double expiry, const VolatilityLookupHint& hint) const;

  std::vector<Node> sorted_;
  std::vector<PlainNode> plain_sorted_;  // sorted_'s coordinates and values; empty unless valid
  std::vector<std::size_t> position_;  // node order -> index in sorted_
  std::vector<ExpiryLine> lines_;       // N = 2 and valid only, by ascending expiry
  bool lines_share_keys_ = false;       // every line has the first line's keys
  bool valid_ = false;
};

extern template class VolatilityGrid<2>;
extern template class VolatilityGrid<3>;

}  // namespace corvane::internal
