#include "math/interpolation/multilinear.hpp"

#include <algorithm>
#include <cmath>
#include <span>

#include "math/internal/interpolation_nodes.hpp"
#include "utils/internal_fault.hpp"

namespace corvane {
namespace {

// a + (b - a) w with a plain weight: over Dual one tape node with partials 1 - w and w.
template <Scalar T>
T lerp(const T& a, const T& b, double w) {
  const T result = a + (b - a) * w;
  return result;
}

// The depth is a template argument and the answer comes back through `out` with a flag, so
// the recursion unrolls into one function: on a small surface a lookup is a few searches,
// and an optional returned through memory at each level cost more than they do.
template <std::size_t N, Scalar T>
class SliceInterpolation {
 public:
  using Node = MultilinearNode<N, T>;

  SliceInterpolation(const std::array<double, N>& query, ExtrapolationPolicy policy)
      : query_(query), policy_(policy) {}

  // `nodes` share the coordinates before `Depth` and ascend in coordinate `Depth`; false
  // where they give no value.
  template <std::size_t Depth>
  bool interpolate(std::span<const Node> nodes, T& out) const {
    if (nodes.empty()) return false;
    if constexpr (Depth == N) {
      out = nodes.front().value;
      return true;
    } else {
      const double x = query_[Depth];
      const double lo = nodes.front().coordinates[Depth];
      const double hi = nodes.back().coordinates[Depth];
      if (x < lo || x > hi) {
        if (policy_ == ExtrapolationPolicy::Reject) return false;
        return interpolate<Depth + 1>(x < lo ? leading_line<Depth>(nodes) : trailing_line<Depth>(nodes), out);
      }
      const auto up = static_cast<std::size_t>(
          std::upper_bound(nodes.begin(), nodes.end(), x,
                           [](double c, const Node& node) { return c < node.coordinates[Depth]; }) -
          nodes.begin());
      const double x_lo = nodes[up - 1].coordinates[Depth];
      T v_lo{};
      if (!interpolate<Depth + 1>(trailing_line<Depth>(nodes.first(up)), v_lo)) return false;
      if (x == x_lo) {
        out = v_lo;
        return true;
      }
      const double x_hi = nodes[up].coordinates[Depth];
      T v_hi{};
      if (!interpolate<Depth + 1>(leading_line<Depth>(nodes.subspan(up)), v_hi)) return false;
      out = lerp(v_lo, v_hi, (x - x_lo) / (x_hi - x_lo));
      return true;
    }
  }

 private:
  // The nodes sharing coordinate `Depth` with the first node, and with the last: the
  // lines at either end of nodes that ascend in that coordinate, each found with one
  // search from its own end. In the last coordinate such a line is one node, since no two
  // prepared nodes share all their coordinates.
  template <std::size_t Depth>
  static std::span<const Node> leading_line(std::span<const Node> nodes) {
    if constexpr (Depth + 1 == N) {
      return nodes.first(1);
    } else {
      const double c = nodes.front().coordinates[Depth];
      const auto last = std::upper_bound(nodes.begin(), nodes.end(), c,
                                         [](double v, const Node& node) { return v < node.coordinates[Depth]; });
      return nodes.first(static_cast<std::size_t>(last - nodes.begin()));
    }
  }
  template <std::size_t Depth>
  static std::span<const Node> trailing_line(std::span<const Node> nodes) {
    if constexpr (Depth + 1 == N) {
      return nodes.last(1);
    } else {
      const double c = nodes.back().coordinates[Depth];
      const auto first = std::lower_bound(nodes.begin(), nodes.end(), c,
                                          [](const Node& node, double v) { return node.coordinates[Depth] < v; });
      return nodes.subspan(static_cast<std::size_t>(first - nodes.begin()));
    }
  }

  const std::array<double, N>& query_;
  ExtrapolationPolicy policy_;
};

// A finite query over prepared nodes.
template <std::size_t N, Scalar T>
std::optional<T> interpolate_sorted(const std::array<double, N>& query, std::span<const MultilinearNode<N, T>> nodes,
                                    ExtrapolationPolicy policy) {
  T out{};
  if (!SliceInterpolation<N, T>(query, policy).template interpolate<0>(nodes, out)) return std::nullopt;
  return out;
}

template <std::size_t N, Scalar T>
bool all_finite(const MultilinearNode<N, T>& node) {
  return std::isfinite(value(node.value)) &&
         std::all_of(node.coordinates.begin(), node.coordinates.end(), [](double c) { return std::isfinite(c); });
}

}  // namespace

template <std::size_t N, Scalar T>
bool prepare_multilinear_nodes(std::vector<MultilinearNode<N, T>>& nodes) {
  if (nodes.empty()) return false;
  if (!std::all_of(nodes.begin(), nodes.end(), all_finite<N, T>)) return false;
  for (auto& node : nodes) {
    for (double& c : node.coordinates) {
      if (c == 0.0) c = 0.0;  // -0 and +0 are one grid line
    }
  }
  std::stable_sort(nodes.begin(), nodes.end(),
                   [](const auto& a, const auto& b) { return a.coordinates < b.coordinates; });
  const auto duplicate = std::adjacent_find(nodes.begin(), nodes.end(), [](const auto& a, const auto& b) {
    return a.coordinates == b.coordinates;
  });
  return duplicate == nodes.end();
}

template <std::size_t N, Scalar T>
std::optional<T> interpolate_prepared(const std::array<double, N>& query, std::span<const MultilinearNode<N, T>> nodes,
                                      ExtrapolationPolicy policy) {
  if (!std::all_of(query.begin(), query.end(), [](double c) { return std::isfinite(c); })) return std::nullopt;
  return interpolate_sorted<N, T>(query, nodes, policy);
}

template <std::size_t N, Scalar T>
std::optional<T> multilinear_interpolate(const std::array<double, N>& query, std::vector<MultilinearNode<N, T>> nodes,
                                         ExtrapolationPolicy policy) {
  if (!std::all_of(query.begin(), query.end(), [](double c) { return std::isfinite(c); })) return std::nullopt;
  if (!prepare_multilinear_nodes<N, T>(nodes)) return std::nullopt;
  return interpolate_sorted<N, T>(query, nodes, policy);
}

MultilinearLines::MultilinearLines(std::span<const Node> nodes) {
  for (std::size_t k = 0; k < nodes.size(); ++k) {
    const double first = nodes[k].coordinates[0];
    if (lines_.empty() || lines_.back().first != first) {
      lines_.push_back({first, k, k + 1});
    } else {
      lines_.back().end = k + 1;
    }
  }
  if (lines_.empty()) return;
  const Line& front = lines_.front();
  share_keys_ = std::all_of(lines_.begin(), lines_.end(), [&](const Line& line) {
    return std::equal(nodes.begin() + line.begin, nodes.begin() + line.end, nodes.begin() + front.begin,
                      nodes.begin() + front.end,
                      [](const Node& a, const Node& b) { return a.coordinates[1] == b.coordinates[1]; });
  });
}

MultilinearLines::KeyBracket MultilinearLines::key_bracket(const Node* nodes, std::size_t count, double key) {
  if (key < nodes[0].coordinates[1]) return {Place::Below, 0, 0.0};
  if (key > nodes[count - 1].coordinates[1]) return {Place::Above, count - 1, 0.0};
  const Node* up =
      std::upper_bound(nodes, nodes + count, key, [](double c, const Node& node) { return c < node.coordinates[1]; });
  const auto lower = static_cast<std::size_t>(up - nodes) - 1;
  const double key_lo = nodes[lower].coordinates[1];
  if (key == key_lo) return {Place::On, lower, 0.0};
  const double key_hi = nodes[lower + 1].coordinates[1];
  return {Place::Between, lower, (key - key_lo) / (key_hi - key_lo)};
}

// The value at `key` among the `count` nodes of one line, placed by `shared` when every
// line carries the same keys; false under Reject outside the line's keys.
bool MultilinearLines::value_in_line(const Node* nodes, std::size_t count, const KeyBracket* shared, double key,
                                     ExtrapolationPolicy policy, double& out) {
  const KeyBracket bracket = shared != nullptr ? *shared : key_bracket(nodes, count, key);
  const Node* at = nodes + bracket.offset;
  switch (bracket.place) {
    case Place::Below:
    case Place::Above:
      if (policy == ExtrapolationPolicy::Reject) return false;
      out = at->value;
      return true;
    case Place::On:
      out = at->value;
      return true;
    case Place::Between:
      out = lerp(at[0].value, at[1].value, bracket.weight);
      return true;
    case Place::Unknown:
      break;
  }
  throw InternalFault("multilinear lines read a key they have not placed");
}

// The first line beyond `first`: walked to from the hint's line, which for first
// coordinates that only grow is where the answer lies or just before it; searched afresh
// when the hint lies beyond the answer.
std::size_t MultilinearLines::upper_line(double first, const MultilinearLineHint& hint) const {
  std::size_t i = std::min(hint.upper_line, lines_.size());
  if (i > 0 && lines_[i - 1].first > first) {
    return static_cast<std::size_t>(
        std::upper_bound(lines_.begin(), lines_.end(), first, [](double t, const Line& line) { return t < line.first; }) -
        lines_.begin());
  }
  while (i < lines_.size() && lines_[i].first <= first) ++i;
  return i;
}

// SliceInterpolation's steps, in its order: within each line (outside its keys the end
// node under Flat, on a key that node, between two keys their blend), then across the two
// lines around the first coordinate in the same way.
bool MultilinearLines::interpolate(const std::array<double, 2>& query, std::span<const Node> nodes,
                                   ExtrapolationPolicy policy, MultilinearLineHint& hint, double& out) const {
  if (lines_.empty()) return false;
  const double first = query[0];
  const double key = query[1];
  if (!std::isfinite(first) || !std::isfinite(key)) return false;
  if (hint.lines != this) hint = {.lines = this};
  KeyBracket shared{Place::Unknown, 0, 0.0};
  if (share_keys_) {
    if (hint.key_place == Place::Unknown || hint.key != key) {
      const Line& front = lines_.front();
      shared = key_bracket(nodes.data() + front.begin, front.end - front.begin, key);
      hint.key = key;
      hint.key_place = shared.place;
      hint.key_offset = shared.offset;
      hint.key_weight = shared.weight;
    } else {
      shared = {hint.key_place, hint.key_offset, hint.key_weight};
    }
  }
  const KeyBracket* line_bracket = share_keys_ ? &shared : nullptr;
  const auto read_line = [&](const Line& line, double& out) {
    return value_in_line(nodes.data() + line.begin, line.end - line.begin, line_bracket, key, policy, out);
  };

  if (first < lines_.front().first || first > lines_.back().first) {
    if (policy == ExtrapolationPolicy::Reject) return false;
    return read_line(first < lines_.front().first ? lines_.front() : lines_.back(), out);
  }
  const std::size_t up = upper_line(first, hint);
  hint.upper_line = up;
  const Line& lower = lines_[up - 1];
  double v_lo = 0.0;
  if (!read_line(lower, v_lo)) return false;
  if (first == lower.first) {
    out = v_lo;
    return true;
  }
  const Line& upper = lines_[up];
  double v_hi = 0.0;
  if (!read_line(upper, v_hi)) return false;
  out = lerp(v_lo, v_hi, (first - lower.first) / (upper.first - lower.first));
  return true;
}

template std::optional<double> multilinear_interpolate<2, double>(const std::array<double, 2>&,
                                                          std::vector<MultilinearNode<2, double>>, ExtrapolationPolicy);
template std::optional<Dual> multilinear_interpolate<2, Dual>(const std::array<double, 2>&,
                                                          std::vector<MultilinearNode<2, Dual>>, ExtrapolationPolicy);
template std::optional<double> multilinear_interpolate<3, double>(const std::array<double, 3>&,
                                                          std::vector<MultilinearNode<3, double>>, ExtrapolationPolicy);
template std::optional<Dual> multilinear_interpolate<3, Dual>(const std::array<double, 3>&,
                                                          std::vector<MultilinearNode<3, Dual>>, ExtrapolationPolicy);
template bool prepare_multilinear_nodes<2, Dual>(std::vector<MultilinearNode<2, Dual>>&);
template bool prepare_multilinear_nodes<3, Dual>(std::vector<MultilinearNode<3, Dual>>&);
template std::optional<double> interpolate_prepared<2, double>(const std::array<double, 2>&,
                                                               std::span<const MultilinearNode<2, double>>,
                                                               ExtrapolationPolicy);
template std::optional<double> interpolate_prepared<3, double>(const std::array<double, 3>&,
                                                               std::span<const MultilinearNode<3, double>>,
                                                               ExtrapolationPolicy);
template std::optional<Dual> interpolate_prepared<2, Dual>(const std::array<double, 2>&,
                                                           std::span<const MultilinearNode<2, Dual>>, ExtrapolationPolicy);
template std::optional<Dual> interpolate_prepared<3, Dual>(const std::array<double, 3>&,
                                                           std::span<const MultilinearNode<3, Dual>>, ExtrapolationPolicy);

}  // namespace corvane
