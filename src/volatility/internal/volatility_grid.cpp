/*
 * Holds the nodes of a volatility grid in sorted order and interpolates between them, either on
 * Dual values or on plain copies taken at construction. Construction decides validity once, and
 * each interpolation on an invalid grid returns nothing. position_ maps the caller's node order to
 * the sorted order, which put_on_tape uses.
 */
#include "volatility/internal/volatility_grid.hpp"

#include <algorithm>
#include <cmath>
#include <span>
#include <utility>

namespace corvane::internal {

// Sorting works on a copy, because the original order is still needed to fill position_. Nodes
// given at (2, 1) and (1, 1) are sorted the other way round, so position_ becomes {1, 0}.
template <std::size_t N>
VolatilityGrid<N>::VolatilityGrid(std::vector<Node> nodes) : sorted_(nodes) {
  valid_ = prepare_multilinear_nodes<N, Dual>(sorted_);
  if (!valid_) {
    // Restores the caller's nodes, whatever the failed preparation did to the copy, and maps each
    // to itself, so put_on_tape still works on an invalid grid.
    sorted_ = std::move(nodes);
    position_.resize(sorted_.size());
    for (std::size_t k = 0; k < position_.size(); ++k) position_[k] = k;
    return;
  }
  plain_sorted_.reserve(sorted_.size());
  for (const Node& node : sorted_) plain_sorted_.push_back({node.coordinates, node.value.value()});
  if constexpr (N == 2) lines_ = MultilinearLines(plain_sorted_);
  // Coordinates are distinct once -0 is +0, so each node is found by its coordinates.
  position_.reserve(nodes.size());
  for (const Node& node : nodes) {
    auto coordinates = node.coordinates;
    for (double& c : coordinates) {
      // Not a no-op: -0.0 compares equal to 0.0, so this replaces a negative zero with a positive
      // one.
      if (c == 0.0) c = 0.0;
    }
    const auto found = std::lower_bound(sorted_.begin(), sorted_.end(), coordinates,
                                        [](const Node& a, const auto& c) { return a.coordinates < c; });
    position_.push_back(static_cast<std::size_t>(found - sorted_.begin()));
  }
}

template <std::size_t N>
std::optional<Dual> VolatilityGrid<N>::interpolate(const std::array<double, N>& query,
                                                   ExtrapolationPolicy policy) const {
  if (!valid_) return std::nullopt;
  return interpolate_prepared<N, Dual>(query, std::span<const Node>(sorted_), policy);
}

template <std::size_t N>
std::optional<double> VolatilityGrid<N>::plain_interpolate(const std::array<double, N>& query,
                                                           ExtrapolationPolicy policy) const {
  if (!valid_) return std::nullopt;
  return interpolate_prepared<N, double>(query, std::span<const PlainNode>(plain_sorted_), policy);
}

// Goes through lines_, which is built only for two dimensions, hence the constraint. lines_ was
// made from plain_sorted_ and must be used with those same nodes. A false result becomes an empty
// optional, so the initial 0.0 is never mistaken for a volatility.
template <std::size_t N>
std::optional<double> VolatilityGrid<N>::plain_interpolate(const std::array<double, N>& query,
                                                           ExtrapolationPolicy policy,
                                                           VolatilityLookupHint& hint) const
  requires(N == 2)
{
  double out = 0.0;
  if (!valid_ || !lines_.interpolate(query, plain_sorted_, policy, hint, out)) return std::nullopt;
  return out;
}

// Slope along the last coordinate by finite differences. The step scales with the key: 0.0005 at
// 5000, but 1e-7 for keys of size 1 or less.
template <std::size_t N>
double VolatilityGrid<N>::key_slope(const std::array<double, N>& query, ExtrapolationPolicy policy) const {
  // Between two keys the blend is linear, so any step inside the segment gives its slope;
  // a small one rarely reaches past a node.
  const double step = 1e-7 * std::fmax(1.0, std::fabs(query[N - 1]));
  std::array<double, N> above = query;
  std::array<double, N> below = query;
  above[N - 1] += step;
  below[N - 1] -= step;
  const std::optional<double> up = plain_interpolate(above, policy);
  const std::optional<double> down = plain_interpolate(below, policy);
  // The centre is read only when one side failed, as happens at an edge node under Reject; the
  // slope is then one-sided. If no pair of values is available, the result is 0.
  const std::optional<double> at = up && down ? std::nullopt : plain_interpolate(query, policy);
  if (up && down) return (*up - *down) / (2.0 * step);
  if (up && at) return (*up - *at) / step;
  if (down && at) return (*at - *down) / step;
  return 0.0;
}

// Walks the nodes in the order the caller gave them, not in sorted order, so they go on the tape
// in that order.
template <std::size_t N>
void VolatilityGrid<N>::put_on_tape() {
  for (const std::size_t p : position_) sorted_[p].value.put_on_tape();
}

template class VolatilityGrid<2>;
template class VolatilityGrid<3>;

}  // namespace corvane::internal
