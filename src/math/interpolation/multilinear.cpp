#include "math/interpolation/multilinear.hpp"

#include <algorithm>
#include <cmath>
#include <span>

#include "math/internal/interpolation_nodes.hpp"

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
