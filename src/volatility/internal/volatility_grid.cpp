#include "volatility/internal/volatility_grid.hpp"

#include <algorithm>
#include <cmath>
#include <span>
#include <utility>

#include "utils/internal_fault.hpp"

namespace corvane::internal {
namespace {

// The multilinear scheme's blend on plain numbers, written as it is there, so that a
// hinted lookup gives its answer to the bit.
double blend(double a, double b, double w) { return a + (b - a) * w; }

}  // namespace

template <std::size_t N>
VolatilityGrid<N>::VolatilityGrid(std::vector<Node> nodes) : sorted_(nodes) {
  valid_ = prepare_multilinear_nodes<N, Dual>(sorted_);
  if (!valid_) {
    sorted_ = std::move(nodes);
    position_.resize(sorted_.size());
    for (std::size_t k = 0; k < position_.size(); ++k) position_[k] = k;
    return;
  }
  plain_sorted_.reserve(sorted_.size());
  for (const Node& node : sorted_) plain_sorted_.push_back({node.coordinates, node.value.value()});
  if constexpr (N == 2) {
    for (std::size_t k = 0; k < plain_sorted_.size(); ++k) {
      const double expiry = plain_sorted_[k].coordinates[0];
      if (lines_.empty() || lines_.back().expiry != expiry) {
        lines_.push_back({expiry, k, k + 1});
      } else {
        lines_.back().end = k + 1;
      }
    }
    const ExpiryLine& first = lines_.front();
    lines_share_keys_ = std::all_of(lines_.begin(), lines_.end(), [&](const ExpiryLine& line) {
      return std::equal(plain_sorted_.begin() + line.begin, plain_sorted_.begin() + line.end,
                        plain_sorted_.begin() + first.begin, plain_sorted_.begin() + first.end,
                        [](const PlainNode& a, const PlainNode& b) { return a.coordinates[1] == b.coordinates[1]; });
    });
  }
  // Coordinates are distinct once -0 is +0, so each node is found by its coordinates.
  position_.reserve(nodes.size());
  for (const Node& node : nodes) {
    auto coordinates = node.coordinates;
    for (double& c : coordinates) {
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

template <std::size_t N>
typename VolatilityGrid<N>::KeyBracket VolatilityGrid<N>::key_bracket(const PlainNode* nodes, std::size_t count,
                                                                     double key) {
  if (key < nodes[0].coordinates[1]) return {KeyPlace::Below, 0, 0.0};
  if (key > nodes[count - 1].coordinates[1]) return {KeyPlace::Above, count - 1, 0.0};
  const PlainNode* up = std::upper_bound(nodes, nodes + count, key,
                                         [](double c, const PlainNode& node) { return c < node.coordinates[1]; });
  const auto lower = static_cast<std::size_t>(up - nodes) - 1;
  const double key_lo = nodes[lower].coordinates[1];
  if (key == key_lo) return {KeyPlace::On, lower, 0.0};
  const double key_hi = nodes[lower + 1].coordinates[1];
  return {KeyPlace::Between, lower, (key - key_lo) / (key_hi - key_lo)};
}

// The value at `key` among the `count` nodes of one line, placed by `shared` when every
// line carries the same keys; false under Reject outside the line's keys.
template <std::size_t N>
bool VolatilityGrid<N>::value_in_line(const PlainNode* nodes, std::size_t count, const KeyBracket* shared,
                                      double key, ExtrapolationPolicy policy, double& out) {
  const KeyBracket bracket = shared != nullptr ? *shared : key_bracket(nodes, count, key);
  const PlainNode* at = nodes + bracket.offset;
  switch (bracket.place) {
    case KeyPlace::Below:
    case KeyPlace::Above:
      if (policy == ExtrapolationPolicy::Reject) return false;
      out = at->value;
      return true;
    case KeyPlace::On: out = at->value; return true;
    case KeyPlace::Between: out = blend(at[0].value, at[1].value, bracket.weight); return true;
    case KeyPlace::Unknown: break;
  }
  throw InternalFault("volatility grid read a key it has not placed");
}

// The first line beyond `expiry`: walked to from the hint's line, which for expiries that
// only grow is where the answer lies or just before it; searched afresh when the hint lies
// beyond the answer.
template <std::size_t N>
std::size_t VolatilityGrid<N>::upper_line(double expiry, const VolatilityLookupHint& hint) const {
  std::size_t i = std::min(hint.upper_line, lines_.size());
  if (i > 0 && lines_[i - 1].expiry > expiry) {
    return static_cast<std::size_t>(
        std::upper_bound(lines_.begin(), lines_.end(), expiry,
                         [](double t, const ExpiryLine& line) { return t < line.expiry; }) -
        lines_.begin());
  }
  while (i < lines_.size() && lines_[i].expiry <= expiry) ++i;
  return i;
}

// The scheme's steps, in its order, first within each line (outside its keys the end node
// under Flat, on a key that node, between two keys their blend), then across the two lines
// around the expiry in the same way. Answers come back through `out` with a flag, as in the
// scheme, so that no optional passes through memory at each step.
template <std::size_t N>
std::optional<double> VolatilityGrid<N>::plain_interpolate(const std::array<double, N>& query,
                                                           ExtrapolationPolicy policy,
                                                           VolatilityLookupHint& hint) const
  requires(N == 2)
{
  if (!valid_) return std::nullopt;
  const double expiry = query[0];
  const double key = query[1];
  if (!std::isfinite(expiry) || !std::isfinite(key)) return std::nullopt;
  if (hint.grid != this) hint = {.grid = this};
  const PlainNode* nodes = plain_sorted_.data();
  KeyBracket shared{KeyPlace::Unknown, 0, 0.0};
  if (lines_share_keys_) {
    if (hint.key_place == KeyPlace::Unknown || hint.key != key) {
      const ExpiryLine& first = lines_.front();
      shared = key_bracket(nodes + first.begin, first.end - first.begin, key);
      hint.key = key;
      hint.key_place = shared.place;
      hint.key_offset = shared.offset;
      hint.key_weight = shared.weight;
    } else {
      shared = {hint.key_place, hint.key_offset, hint.key_weight};
    }
  }
  const KeyBracket* line_bracket = lines_share_keys_ ? &shared : nullptr;
  const auto read_line = [&](const ExpiryLine& line, double& out) {
    return value_in_line(nodes + line.begin, line.end - line.begin, line_bracket, key, policy, out);
  };

  double v_lo = 0.0;
  if (expiry < lines_.front().expiry || expiry > lines_.back().expiry) {
    if (policy == ExtrapolationPolicy::Reject) return std::nullopt;
    if (!read_line(expiry < lines_.front().expiry ? lines_.front() : lines_.back(), v_lo)) return std::nullopt;
    return v_lo;
  }
  const std::size_t up = upper_line(expiry, hint);
  hint.upper_line = up;
  const ExpiryLine& lower = lines_[up - 1];
  if (!read_line(lower, v_lo)) return std::nullopt;
  if (expiry == lower.expiry) return v_lo;
  const ExpiryLine& upper = lines_[up];
  double v_hi = 0.0;
  if (!read_line(upper, v_hi)) return std::nullopt;
  return blend(v_lo, v_hi, (expiry - lower.expiry) / (upper.expiry - lower.expiry));
}

template <std::size_t N>
void VolatilityGrid<N>::put_on_tape() {
  for (const std::size_t p : position_) sorted_[p].value.put_on_tape();
}

template class VolatilityGrid<2>;
template class VolatilityGrid<3>;

}  // namespace corvane::internal
