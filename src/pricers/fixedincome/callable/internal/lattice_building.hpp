// What the lattice over either number type (hull_white_tree_by_operation.cpp) and the plain
// lattice (plain_lattice.cpp) are built from alike, so that the plain lattice's nodes and
// moves are the reference's bit for bit: the checks of the variances, each step's node
// range within the budget, the spacings, and a node's move. Defined in hull_white_tree.cpp,
// but for the short templates that form a move.
#pragma once

#include <array>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "ad/dual.hpp"
#include "pricers/fixedincome/callable/hull_white_tree.hpp"
#include "utils/cv_error.hpp"

namespace corvane::tree_detail {

inline constexpr std::int64_t kIndexLimit = std::int64_t{1} << 62;

// Halves away from zero; NaN gives 0 and the result is held to +-2^62, so that the
// differences of two indexes never overflow. Within the node budget no index comes near.
inline std::int64_t nearest_index(double x) {
  if (std::isnan(x)) return 0;
  const double rounded = std::round(x);
  if (rounded >= 0x1p62) return kIndexLimit;
  if (rounded <= -0x1p62) return -kIndexLimit;
  return static_cast<std::int64_t>(rounded);
}

// The AD maximum with a constant: the derivative passes only where the variable side wins
// strictly, as the AD number's own operations decide.
template <Scalar T>
T floored_at_zero(const T& x) {
  if constexpr (std::same_as<T, Dual>) {
    return max(x, Dual::constant(0.0));
  } else {
    return x >= 0.0 ? x : 0.0;
  }
}

// InvalidValue "Hull-White tree needs more than {budget} lattice nodes".
CvError over_budget(std::uint64_t budget);

// Whether every variance is negligible (the deterministic lattice); refuses a mix, and any
// variance that is not finite.
bool deterministic_variances(std::span<const double> variances);

// The first and last node index of every step of a stochastic lattice and their total,
// stopping once the total passes `budget`. A step's middle targets rise with j, so the
// next range runs from below the lowest node's target to above the highest's.
struct NodeRanges {
  std::vector<std::int64_t> first;
  std::vector<std::int64_t> last;
  std::uint64_t total = 0;
};

std::optional<NodeRanges> node_ranges(std::span<const double> spacings, double growth, std::uint64_t budget);

// The factor spacing sqrt(3 V) at each grid time, the first from the first variance.
std::vector<double> plain_spacings(std::span<const double> variances);

// The raw probabilities of a move whose mean lies `offset` from its middle target.
template <Scalar T>
std::array<T, 3> raw_probabilities(const T& offset, const T& variance, const T& spacing) {
  const T curvature = offset * offset / (variance * 6.0);
  const T skew = offset / (spacing * 2.0);
  return {1.0 / 6.0 + curvature - skew, 2.0 / 3.0 - 2.0 * curvature, 1.0 / 6.0 + curvature + skew};
}

template <Scalar T>
Transition<T> make_transition(std::int64_t j, const T& previous_spacing, const T& spacing, const T& variance,
                              double growth) {
  const T mean = static_cast<double>(j) * previous_spacing * growth;
  const std::int64_t middle = nearest_index(value(mean) / value(spacing));
  const T offset = mean - static_cast<double>(middle) * spacing;
  std::array<T, 3> p = raw_probabilities(offset, variance, spacing);
  for (const T& probability : p) {
    if (value(probability) < -1e-12) {
      throw CvError::invalid_value("Hull-White lattice produced a negative transition probability");
    }
  }
  for (T& probability : p) probability = floored_at_zero(probability);
  const T sum = p[0] + p[1] + p[2];
  return {middle, {T(p[0] / sum), T(p[1] / sum), T(p[2] / sum)}};
}

}  // namespace corvane::tree_detail
