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

template <std::size_t N, Scalar T>
class SliceInterpolation {
 public:
  using Node = MultilinearNode<N, T>;

  SliceInterpolation(const std::array<double, N>& query, ExtrapolationPolicy policy)
      : query_(query), policy_(policy) {}

  // `nodes` share the coordinates before `depth` and ascend in coordinate `depth`.
  std::optional<T> interpolate(std::span<const Node> nodes, std::size_t depth) const {
    if (nodes.empty()) return std::nullopt;
    if (depth == N) return nodes.front().value;
    const double x = query_[depth];
    const double lo = nodes.front().coordinates[depth];
    const double hi = nodes.back().coordinates[depth];
    if (x < lo || x > hi) {
      if (policy_ == ExtrapolationPolicy::Reject) return std::nullopt;
      return interpolate(x < lo ? leading_line(nodes, depth) : trailing_line(nodes, depth), depth + 1);
    }
    const auto up = static_cast<std::size_t>(
        std::upper_bound(nodes.begin(), nodes.end(), x,
                         [depth](double c, const Node& node) { return c < node.coordinates[depth]; }) -
        nodes.begin());
    const double x_lo = nodes[up - 1].coordinates[depth];
    const auto v_lo = interpolate(trailing_line(nodes.first(up), depth), depth + 1);
    if (!v_lo || x == x_lo) return v_lo;
    const double x_hi = nodes[up].coordinates[depth];
    const auto v_hi = interpolate(leading_line(nodes.subspan(up), depth), depth + 1);
    if (!v_hi) return std::nullopt;
    return lerp(*v_lo, *v_hi, (x - x_lo) / (x_hi - x_lo));
  }

 private:
  // The nodes sharing coordinate `depth` with the first node, and with the last: the
  // lines at either end of nodes that ascend in that coordinate, each found with one
  // search from its own end.
  static std::span<const Node> leading_line(std::span<const Node> nodes, std::size_t depth) {
    const double c = nodes.front().coordinates[depth];
    const auto last = std::upper_bound(nodes.begin(), nodes.end(), c,
                                       [depth](double v, const Node& node) { return v < node.coordinates[depth]; });
    return nodes.first(static_cast<std::size_t>(last - nodes.begin()));
  }
  static std::span<const Node> trailing_line(std::span<const Node> nodes, std::size_t depth) {
    const double c = nodes.back().coordinates[depth];
    const auto first = std::lower_bound(nodes.begin(), nodes.end(), c,
                                        [depth](const Node& node, double v) { return node.coordinates[depth] < v; });
    return nodes.subspan(static_cast<std::size_t>(first - nodes.begin()));
  }

  const std::array<double, N>& query_;
  ExtrapolationPolicy policy_;
};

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
  return SliceInterpolation<N, T>(query, policy).interpolate(nodes, 0);
}

template <std::size_t N, Scalar T>
std::optional<T> multilinear_interpolate(const std::array<double, N>& query, std::vector<MultilinearNode<N, T>> nodes,
                                         ExtrapolationPolicy policy) {
  if (!std::all_of(query.begin(), query.end(), [](double c) { return std::isfinite(c); })) return std::nullopt;
  if (!prepare_multilinear_nodes<N, T>(nodes)) return std::nullopt;
  return SliceInterpolation<N, T>(query, policy).interpolate(nodes, 0);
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
template std::optional<Dual> interpolate_prepared<2, Dual>(const std::array<double, 2>&,
                                                           std::span<const MultilinearNode<2, Dual>>, ExtrapolationPolicy);
template std::optional<Dual> interpolate_prepared<3, Dual>(const std::array<double, 3>&,
                                                           std::span<const MultilinearNode<3, Dual>>, ExtrapolationPolicy);

}  // namespace corvane
