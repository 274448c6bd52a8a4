/*
 * Counts the nodes a Hull-White tree would need, without building it, and gives up once a budget
 * is passed. tree_node_count sorts the variances into a deterministic case, with one node per time
 * level, and a stochastic one, where they become node spacings and node_ranges walks the index
 * range level by level. Running out of budget gives an empty optional, while unusable variances
 * throw.
 */
#include "pricers/fixedincome/callable/hull_white_tree.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "pricers/fixedincome/callable/internal/lattice_building.hpp"
#include "utils/cv_error.hpp"

namespace corvane::tree_detail {
namespace {

// The limit is absolute and inclusive: a variance equal to it, or a negative one, counts as
// negligible.
constexpr double kNegligibleVariance = 0x1p-52;

// The nearest node at the next step to the mean of node j: mean = j dx_prev E.
std::int64_t middle_target(std::int64_t j, double previous_spacing, double spacing, double growth) {
  return nearest_index(static_cast<double>(j) * previous_spacing * growth / spacing);
}

}  // namespace

CvError over_budget(std::uint64_t budget) {
  return CvError::invalid_value("Hull-White tree needs more than " + std::to_string(budget) + " lattice nodes");
}

// All or nothing: true when every variance is negligible, false when none is, and an error for a
// mixture, whose near-zero spacings would otherwise become divisors in middle_target. The
// finiteness pass covers the whole list first.
bool deterministic_variances(std::span<const double> variances) {
  bool all_negligible = true;
  for (std::size_t i = 0; i < variances.size(); ++i) {
    if (!std::isfinite(variances[i])) {
      throw CvError::invalid_value("Hull-White tree variance at step " + std::to_string(i) + " is not finite");
    }
    if (variances[i] > kNegligibleVariance) all_negligible = false;
  }
  if (all_negligible) return true;
  for (const double variance : variances) {
    if (variance <= kNegligibleVariance) {
      throw CvError::invalid_value("Hull-White tree requires positive variance on each stochastic interval");
    }
  }
  return false;
}

// Needs at least one spacing, as size() - 1 would wrap on an empty list. Entry i of the ranges
// belongs to time level i.
std::optional<NodeRanges> node_ranges(std::span<const double> spacings, double growth, std::uint64_t budget) {
  const std::size_t steps = spacings.size() - 1;
  NodeRanges ranges;
  ranges.first.reserve(steps + 1);
  ranges.last.reserve(steps + 1);
  std::int64_t first = 0;
  std::int64_t last = 0;
  for (std::size_t i = 0;; ++i) {
    ranges.first.push_back(first);
    ranges.last.push_back(last);
    const auto size = static_cast<std::uint64_t>(last - first) + 1;
    // Compared by subtraction so that nothing can overflow; total never exceeds budget, so the
    // difference cannot wrap.
    if (size > budget - ranges.total) return std::nullopt;
    ranges.total += size;
    if (i == steps) return ranges;
    // Each edge moves to its mean's nearest node plus one outward branch. With equal spacings and
    // growth 1 the levels hold 1, 3 and 5 nodes; with growth 0.6 the upper edge runs 0, 1, 2, 2,
    // so mean reversion stops the widening.
    first = std::max(middle_target(first, spacings[i], spacings[i + 1], growth) - 1, -kIndexLimit);
    last = std::min(middle_target(last, spacings[i], spacings[i + 1], growth) + 1, kIndexLimit);
  }
}

std::vector<double> plain_spacings(std::span<const double> variances) {
  std::vector<double> spacings;
  spacings.reserve(variances.size() + 1);
  // Level 0 has only node 0, whose position is zero at any spacing, so repeating the first
  // variance just fills the slot. Variance i sets the spacing of level i + 1: 0.0003 gives 0.03.
  spacings.push_back(std::sqrt(3.0 * variances.front()));
  for (const double variance : variances) spacings.push_back(std::sqrt(3.0 * variance));
  return spacings;
}

}  // namespace corvane::tree_detail

namespace corvane {
namespace {

using tree_detail::deterministic_variances;
using tree_detail::node_ranges;
using tree_detail::NodeRanges;
using tree_detail::plain_spacings;

}  // namespace

std::optional<std::uint64_t> tree_node_count(std::span<const double> variances, double alpha, double dt,
                                             std::uint64_t budget) {
  if (variances.empty()) return budget >= 1 ? std::optional<std::uint64_t>(1) : std::nullopt;
  if (deterministic_variances(variances)) {
    return variances.size() + 1 <= budget ? std::optional<std::uint64_t>(variances.size() + 1) : std::nullopt;
  }
  // Every variance is above the negligible limit here, so no spacing is zero. One growth factor
  // serves all levels, which assumes equal time steps of dt.
  const std::optional<NodeRanges> ranges = node_ranges(plain_spacings(variances), std::exp(-alpha * dt), budget);
  if (!ranges) return std::nullopt;
  return ranges->total;
}

}  // namespace corvane
