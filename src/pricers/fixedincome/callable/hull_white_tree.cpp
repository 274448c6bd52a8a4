#include "pricers/fixedincome/callable/hull_white_tree.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>
#include <string>

#include "utils/cv_error.hpp"
#include "utils/internal_fault.hpp"

namespace corvane {
namespace {

constexpr double kNegligibleVariance = 0x1p-52;
constexpr std::int64_t kIndexLimit = std::int64_t{1} << 62;

// Halves away from zero; NaN gives 0 and the result is held to +-2^62, so that the
// differences of two indexes never overflow. Within the node budget no index comes near.
std::int64_t nearest_index(double x) {
  if (std::isnan(x)) return 0;
  const double rounded = std::round(x);
  if (rounded >= 0x1p62) return kIndexLimit;
  if (rounded <= -0x1p62) return -kIndexLimit;
  return static_cast<std::int64_t>(rounded);
}

// The AD maximum and minimum with a constant: the derivative passes only where the
// variable side wins strictly, as the AD number's own operations decide.
template <Scalar T>
T floored_at_zero(const T& x) {
  if constexpr (std::same_as<T, Dual>) {
    return max(x, Dual::constant(0.0));
  } else {
    return x >= 0.0 ? x : 0.0;
  }
}
template <Scalar T>
T capped_at(const T& x, double cap) {
  if constexpr (std::same_as<T, Dual>) {
    return min(x, Dual::constant(cap));
  } else {
    return x <= cap ? x : cap;
  }
}

CvError over_budget(std::uint64_t budget) {
  return CvError::invalid_value("Hull-White tree needs more than " + std::to_string(budget) + " lattice nodes");
}

// Whether every variance is negligible (the deterministic lattice); refuses a mix, and any
// variance that is not finite.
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

// The nearest node at the next step to the mean of node j: mean = j dx_prev E.
std::int64_t middle_target(std::int64_t j, double previous_spacing, double spacing, double growth) {
  return nearest_index(static_cast<double>(j) * previous_spacing * growth / spacing);
}

// The first and last node index of every step of a stochastic lattice and their total,
// stopping once the total passes `budget`. A step's middle targets rise with j, so the
// next range runs from below the lowest node's target to above the highest's.
struct NodeRanges {
  std::vector<std::int64_t> first;
  std::vector<std::int64_t> last;
  std::uint64_t total = 0;
};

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
    if (size > budget - ranges.total) return std::nullopt;
    ranges.total += size;
    if (i == steps) return ranges;
    first = std::max(middle_target(first, spacings[i], spacings[i + 1], growth) - 1, -kIndexLimit);
    last = std::min(middle_target(last, spacings[i], spacings[i + 1], growth) + 1, kIndexLimit);
  }
}

std::vector<double> plain_spacings(std::span<const double> variances) {
  std::vector<double> spacings;
  spacings.reserve(variances.size() + 1);
  spacings.push_back(std::sqrt(3.0 * variances.front()));
  for (const double variance : variances) spacings.push_back(std::sqrt(3.0 * variance));
  return spacings;
}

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

template <Scalar T>
void deterministic_lattice(std::uint64_t steps, double dt, std::uint64_t budget, HullWhiteTransitions<T>& lattice) {
  if (steps + 1 > budget) throw over_budget(budget);
  lattice.dt = dt;
  lattice.growth = 1.0;
  lattice.deterministic = true;
  lattice.spacings.assign(steps + 1, constant_of<T>(0.0));
  lattice.first_node.assign(steps + 1, 0);
  lattice.offset.resize(steps + 2);
  for (std::uint64_t i = 0; i < steps + 2; ++i) lattice.offset[i] = i;
  lattice.transitions.assign(steps, Transition<T>{0, {constant_of<T>(0.0), constant_of<T>(1.0), constant_of<T>(0.0)}});
  lattice.reached.assign(steps + 1, 1);
}

// Where node `node` of a step sits in the flat lists, the step starting at `offset` with
// node `first`.
std::uint64_t target_position(std::uint64_t offset, std::int64_t first, std::int64_t node) {
  return offset + static_cast<std::uint64_t>(node - first);
}

}  // namespace

std::optional<std::uint64_t> tree_node_count(std::span<const double> variances, double alpha, double dt,
                                             std::uint64_t budget) {
  if (variances.empty()) return budget >= 1 ? std::optional<std::uint64_t>(1) : std::nullopt;
  if (deterministic_variances(variances)) {
    return variances.size() + 1 <= budget ? std::optional<std::uint64_t>(variances.size() + 1) : std::nullopt;
  }
  const std::optional<NodeRanges> ranges = node_ranges(plain_spacings(variances), std::exp(-alpha * dt), budget);
  if (!ranges) return std::nullopt;
  return ranges->total;
}

template <Scalar T>
HullWhiteTransitions<T> lattice_transitions(std::span<const T> variances, double alpha, double dt,
                                            std::uint64_t budget) {
  HullWhiteTransitions<T> lattice;
  lattice_transitions_into(variances, alpha, dt, budget, lattice);
  return lattice;
}

template <Scalar T>
void lattice_transitions_into(std::span<const T> variances, double alpha, double dt, std::uint64_t budget,
                              HullWhiteTransitions<T>& lattice) {
  const std::uint64_t steps = variances.size();
  std::vector<double> plain(steps);
  for (std::uint64_t i = 0; i < steps; ++i) plain[i] = value(variances[i]);
  if (steps == 0 || deterministic_variances(plain)) {
    deterministic_lattice<T>(steps, dt, budget, lattice);
    return;
  }

  const double growth = std::exp(-alpha * dt);
  const std::optional<NodeRanges> ranges = node_ranges(plain_spacings(plain), growth, budget);
  if (!ranges) throw over_budget(budget);

  using std::sqrt;
  lattice.dt = dt;
  lattice.growth = growth;
  lattice.deterministic = false;
  lattice.spacings.clear();
  lattice.spacings.reserve(steps + 1);
  lattice.spacings.push_back(sqrt(variances[0] * 3.0));
  for (const T& variance : variances) lattice.spacings.push_back(sqrt(variance * 3.0));
  for (const T& spacing : lattice.spacings) {
    if (!std::isfinite(value(spacing))) throw CvError::invalid_value("Hull-White tree spacing is not finite");
  }
  lattice.first_node = ranges->first;
  lattice.offset.resize(steps + 2);
  lattice.offset[0] = 0;
  for (std::uint64_t i = 0; i <= steps; ++i) {
    lattice.offset[i + 1] = lattice.offset[i] + static_cast<std::uint64_t>(ranges->last[i] - ranges->first[i]) + 1;
  }
  // Every transition is reset, so storage kept from another lattice holds none of its moves.
  lattice.transitions.assign(lattice.offset[steps], Transition<T>{});
  lattice.reached.assign(lattice.offset[steps + 1], 0);
  lattice.reached[0] = 1;
  for (std::uint64_t i = 0; i < steps; ++i) {
    for (std::uint64_t position = lattice.offset[i]; position < lattice.offset[i + 1]; ++position) {
      if (lattice.reached[position] == 0) continue;
      Transition<T> transition = make_transition(lattice.node_index(i, position), lattice.spacings[i],
                                                 lattice.spacings[i + 1], variances[i], growth);
      const std::uint64_t down = lattice.offset[i + 1] +
                                 static_cast<std::uint64_t>(transition.middle - 1 - lattice.first_node[i + 1]);
      lattice.reached[down] = lattice.reached[down + 1] = lattice.reached[down + 2] = 1;
      lattice.transitions[position] = std::move(transition);
    }
  }
}

template <Scalar T>
LatticeFit<T> fit_lattice(const HullWhiteTransitions<T>& lattice, std::span<const T> discount_factors) {
  LatticeFit<T> fit;
  fit_lattice_into(lattice, discount_factors, fit);
  return fit;
}

template <Scalar T>
void fit_lattice_into(const HullWhiteTransitions<T>& lattice, std::span<const T> discount_factors,
                      LatticeFit<T>& fit) {
  using std::exp;
  using std::log;
  const std::uint64_t steps = lattice.steps();
  if (discount_factors.size() != steps) throw InternalFault("lattice fit needs one discount factor per step");
  const double dt = lattice.dt;
  fit.drifts.clear();
  fit.sums.clear();
  fit.drifts.reserve(steps);
  fit.sums.reserve(steps);
  fit.state_prices.assign(lattice.offset[steps + 1], constant_of<T>(0.0));
  fit.node_discounts.assign(lattice.offset[steps], constant_of<T>(0.0));
  fit.state_prices[0] = constant_of<T>(1.0);
  std::vector<T> factor_discounts;
  for (std::uint64_t i = 0; i < steps; ++i) {
    const T& spacing = lattice.spacings[i];
    factor_discounts.assign(lattice.nodes(i), constant_of<T>(0.0));
    T sum = constant_of<T>(0.0);
    for (std::uint64_t position = lattice.offset[i]; position < lattice.offset[i + 1]; ++position) {
      if (lattice.reached[position] == 0) continue;
      const auto j = static_cast<double>(lattice.node_index(i, position));
      T& factor = factor_discounts[position - lattice.offset[i]];
      factor = exp(-(j * dt) * spacing);
      sum += fit.state_prices[position] * factor;
    }
    const T& discount = discount_factors[i];
    if (!(value(discount) > 0.0)) throw CvError::invalid_value("Bond lattice requires positive discount factors");
    const T drift = log(sum / discount) / dt;
    const T drift_discount = exp(-drift * dt);
    for (std::uint64_t position = lattice.offset[i]; position < lattice.offset[i + 1]; ++position) {
      if (lattice.reached[position] == 0) continue;
      const Transition<T>& transition = lattice.transitions[position];
      const T node_discount = factor_discounts[position - lattice.offset[i]] * drift_discount;
      const T weight = fit.state_prices[position] * node_discount;
      const std::uint64_t down = lattice.offset[i + 1] +
                                 static_cast<std::uint64_t>(transition.middle - 1 - lattice.first_node[i + 1]);
      for (std::uint64_t m = lattice.first_move(); m < lattice.end_move(); ++m) {
        fit.state_prices[down + m] += transition.probabilities[m] * weight;
      }
      fit.node_discounts[position] = node_discount;
    }
    fit.drifts.push_back(drift);
    fit.sums.push_back(sum);
  }
}

template <Scalar T>
void roll_back_into(const HullWhiteTransitions<T>& lattice, const LatticeFit<T>& fit, std::span<const T> cash,
                    std::span<const std::optional<double>> call_prices, const T& spread, std::vector<T>& values) {
  using std::exp;
  const std::uint64_t steps = lattice.steps();
  values.assign(lattice.offset[steps + 1], constant_of<T>(0.0));
  for (std::uint64_t position = lattice.offset[steps]; position < lattice.offset[steps + 1]; ++position) {
    values[position] = cash[steps];
  }
  const T spread_discount = exp(-spread * lattice.dt);
  for (std::uint64_t i = steps; i-- > 0;) {
    const std::optional<double>& call = call_prices[i];
    for (std::uint64_t position = lattice.offset[i]; position < lattice.offset[i + 1]; ++position) {
      if (lattice.reached[position] == 0) continue;
      const Transition<T>& transition = lattice.transitions[position];
      const std::uint64_t down = lattice.offset[i + 1] +
                                 static_cast<std::uint64_t>(transition.middle - 1 - lattice.first_node[i + 1]);
      const std::array<T, 3>& p = transition.probabilities;
      const T continuation = lattice.deterministic
                                 ? T(p[1] * values[down + 1])
                                 : T(p[0] * values[down] + p[1] * values[down + 1] + p[2] * values[down + 2]);
      T held = continuation * fit.node_discounts[position] * spread_discount;
      if (call) held = capped_at(held, *call);
      values[position] = held + cash[i];
    }
  }
}

template <Scalar T>
std::vector<T> roll_back(const HullWhiteTransitions<T>& lattice, const LatticeFit<T>& fit, std::span<const T> cash,
                         std::span<const std::optional<double>> call_prices, const T& spread) {
  std::vector<T> values;
  roll_back_into(lattice, fit, cash, call_prices, spread, values);
  return values;
}

template <Scalar T>
T lattice_value(const HullWhiteTransitions<T>& lattice, std::span<const T> discount_factors,
                const BondEventGrid<T>& grid, const T& spread) {
  const LatticeFit<T> fit = fit_lattice(lattice, discount_factors);
  return roll_back(lattice, fit, std::span<const T>(grid.cashflows), grid.call_prices, spread).front();
}

namespace {

// The moves shared by the steps whose spacings and variance are equal bit for bit.
struct MovesKey {
  std::uint64_t previous_spacing;
  std::uint64_t spacing;
  std::uint64_t variance;
  auto operator<=>(const MovesKey&) const = default;
};

void deterministic_plain_lattice(std::uint64_t steps, double dt, std::uint64_t budget, PlainLattice& lattice) {
  if (steps + 1 > budget) throw over_budget(budget);
  lattice.dt = dt;
  lattice.growth = 1.0;
  lattice.deterministic = true;
  lattice.spacings.assign(steps + 1, 0.0);
  lattice.first_node.assign(steps + 1, 0);
  lattice.offset.resize(steps + 2);
  for (std::uint64_t i = 0; i < steps + 2; ++i) lattice.offset[i] = i;
  lattice.reached.assign(steps + 1, 1);
  lattice.step_moves.assign(steps, 0);
  lattice.moves.resize(1);
  SharedMoves& moves = lattice.moves.front();
  moves.previous_spacing = moves.spacing = moves.variance = 0.0;
  moves.first_node = 0;
  moves.transitions.assign(1, Transition<double>{0, {0.0, 1.0, 0.0}});
  moves.factor_discounts.assign(1, std::exp(-(0.0 * dt) * 0.0));
  moves.shapes.assign(1, MoveShape{});
}

// The offset and raw probabilities of the move of node j to `middle`, as make_transition
// forms them, and the sum of the raw probabilities floored at zero.
MoveShape move_shape(std::int64_t j, std::int64_t middle, double previous_spacing, double spacing, double variance,
                     double growth) {
  const double mean = static_cast<double>(j) * previous_spacing * growth;
  const double offset = mean - static_cast<double>(middle) * spacing;
  const std::array<double, 3> raw = raw_probabilities(offset, variance, spacing);
  return {offset, raw, floored_at_zero(raw[0]) + floored_at_zero(raw[1]) + floored_at_zero(raw[2])};
}

void plain_lattice_with_growth(std::span<const double> variances, double growth, double dt, std::uint64_t budget,
                               PlainLattice& lattice) {
  const std::uint64_t steps = variances.size();
  const std::optional<NodeRanges> ranges = node_ranges(plain_spacings(variances), growth, budget);
  if (!ranges) throw over_budget(budget);
  lattice.dt = dt;
  lattice.growth = growth;
  lattice.deterministic = false;
  lattice.spacings.clear();
  lattice.spacings.reserve(steps + 1);
  lattice.spacings.push_back(std::sqrt(variances[0] * 3.0));
  for (const double variance : variances) lattice.spacings.push_back(std::sqrt(variance * 3.0));
  for (const double spacing : lattice.spacings) {
    if (!std::isfinite(spacing)) throw CvError::invalid_value("Hull-White tree spacing is not finite");
  }
  lattice.first_node = ranges->first;
  lattice.offset.resize(steps + 2);
  lattice.offset[0] = 0;
  for (std::uint64_t i = 0; i <= steps; ++i) {
    lattice.offset[i + 1] = lattice.offset[i] + static_cast<std::uint64_t>(ranges->last[i] - ranges->first[i]) + 1;
  }

  // Which steps share their moves, and the nodes each set must cover: every step's range
  // holds node 0, so a set covers no more nodes than its steps have together.
  std::map<MovesKey, std::uint32_t> shared;
  std::vector<std::int64_t> last_node;
  lattice.step_moves.resize(steps);
  std::uint32_t count = 0;
  for (std::uint64_t i = 0; i < steps; ++i) {
    const MovesKey key{std::bit_cast<std::uint64_t>(lattice.spacings[i]),
                       std::bit_cast<std::uint64_t>(lattice.spacings[i + 1]),
                       std::bit_cast<std::uint64_t>(variances[i])};
    const auto [found, added] = shared.try_emplace(key, count);
    if (added) {
      if (lattice.moves.size() <= count) lattice.moves.emplace_back();
      SharedMoves& moves = lattice.moves[count];
      moves.previous_spacing = lattice.spacings[i];
      moves.spacing = lattice.spacings[i + 1];
      moves.variance = variances[i];
      moves.first_node = ranges->first[i];
      last_node.push_back(ranges->last[i]);
      ++count;
    }
    const std::uint32_t k = found->second;
    lattice.step_moves[i] = k;
    lattice.moves[k].first_node = std::min(lattice.moves[k].first_node, ranges->first[i]);
    last_node[k] = std::max(last_node[k], ranges->last[i]);
  }
  lattice.moves.resize(count);
  // A move is made only for a node some step reaches, as lattice_transitions makes it:
  // one no step reaches may not be a valid move at all.
  std::vector<std::vector<std::uint8_t>> made(count);
  for (std::uint32_t k = 0; k < count; ++k) {
    SharedMoves& moves = lattice.moves[k];
    const auto width = static_cast<std::uint64_t>(last_node[k] - moves.first_node) + 1;
    // Every transition is reset, so storage kept from another lattice holds none of its moves.
    moves.transitions.assign(width, Transition<double>{});
    moves.factor_discounts.assign(width, 0.0);
    moves.shapes.assign(width, MoveShape{});
    made[k].assign(width, 0);
  }

  lattice.reached.assign(lattice.offset[steps + 1], 0);
  lattice.reached[0] = 1;
  for (std::uint64_t i = 0; i < steps; ++i) {
    const std::uint32_t k = lattice.step_moves[i];
    SharedMoves& moves = lattice.moves[k];
    for (std::uint64_t position = lattice.offset[i]; position < lattice.offset[i + 1]; ++position) {
      if (lattice.reached[position] == 0) continue;
      const std::int64_t j = lattice.node_index(i, position);
      const auto entry = static_cast<std::uint64_t>(j - moves.first_node);
      if (made[k][entry] == 0) {
        moves.transitions[entry] = make_transition(j, moves.previous_spacing, moves.spacing, moves.variance, growth);
        moves.shapes[entry] = move_shape(j, moves.transitions[entry].middle, moves.previous_spacing, moves.spacing,
                                         moves.variance, growth);
        moves.factor_discounts[entry] = std::exp(-(static_cast<double>(j) * dt) * moves.previous_spacing);
        made[k][entry] = 1;
      }
      const std::uint64_t down =
          target_position(lattice.offset[i + 1], lattice.first_node[i + 1], moves.transitions[entry].middle - 1);
      lattice.reached[down] = lattice.reached[down + 1] = lattice.reached[down + 2] = 1;
    }
  }
}

// A node's moves, by step and node index.
struct StepMoves {
  const Transition<double>* transitions;  // at node index 0
  const double* factor_discounts;         // the same

  StepMoves(const PlainLattice& lattice, std::uint64_t i) {
    const SharedMoves& moves = lattice.moves[lattice.step_moves[i]];
    // Indexed from the step's own first node, which the moves cover.
    const auto first = static_cast<std::uint64_t>(lattice.first_node[i] - moves.first_node);
    transitions = moves.transitions.data() + first;
    factor_discounts = moves.factor_discounts.data() + first;
  }
};

}  // namespace

void plain_lattice_into(std::span<const double> variances, double alpha, double dt, std::uint64_t budget,
                        PlainLattice& lattice) {
  const std::uint64_t steps = variances.size();
  if (steps == 0 || deterministic_variances(variances)) {
    deterministic_plain_lattice(steps, dt, budget, lattice);
    return;
  }
  plain_lattice_with_growth(variances, std::exp(-alpha * dt), dt, budget, lattice);
}

void plain_fit_into(const PlainLattice& lattice, std::span<const double> discount_factors, PlainLatticeFit& fit) {
  const std::uint64_t steps = lattice.steps();
  if (discount_factors.size() != steps) throw InternalFault("lattice fit needs one discount factor per step");
  const double dt = lattice.dt;
  fit.drifts.resize(steps);
  fit.sums.resize(steps);
  fit.drift_discounts.resize(steps);
  fit.state_prices.assign(lattice.offset[steps + 1], 0.0);
  fit.state_prices[0] = 1.0;
  double* state_prices = fit.state_prices.data();
  const std::uint8_t* reached = lattice.reached.data();
  for (std::uint64_t i = 0; i < steps; ++i) {
    const std::uint64_t begin = lattice.offset[i];
    const std::uint64_t end = lattice.offset[i + 1];
    const StepMoves moves(lattice, i);
    const std::uint64_t next = lattice.offset[i + 1];
    const std::int64_t next_first = lattice.first_node[i + 1];
    double sum = 0.0;
    for (std::uint64_t position = begin; position < end; ++position) {
      if (reached[position] == 0) continue;
      sum += state_prices[position] * moves.factor_discounts[position - begin];
    }
    const double discount = discount_factors[i];
    if (!(discount > 0.0)) throw CvError::invalid_value("Bond lattice requires positive discount factors");
    const double drift = std::log(sum / discount) / dt;
    const double drift_discount = std::exp(-drift * dt);
    for (std::uint64_t position = begin; position < end; ++position) {
      if (reached[position] == 0) continue;
      const Transition<double>& transition = moves.transitions[position - begin];
      const double node_discount = moves.factor_discounts[position - begin] * drift_discount;
      const double weight = state_prices[position] * node_discount;
      const std::uint64_t down = target_position(next, next_first, transition.middle - 1);
      for (std::uint64_t m = lattice.first_move(); m < lattice.end_move(); ++m) {
        state_prices[down + m] += transition.probabilities[m] * weight;
      }
    }
    fit.drifts[i] = drift;
    fit.sums[i] = sum;
    fit.drift_discounts[i] = drift_discount;
  }
}

namespace {

// One step of the roll-back into `row` from `next`, each indexed from its step's first
// node: roll_back's arithmetic, node for node. With kKeep, each reached node's
// continuation also goes to `kept`, indexed the same way, for the reverse pass.
template <bool kDeterministic, bool kCallable, bool kKeep>
void roll_back_step(const PlainLattice& lattice, const PlainLatticeFit& fit, std::uint64_t i, double cash,
                    double call, double spread_discount, const double* next, double* row, double* kept) {
  const std::uint64_t begin = lattice.offset[i];
  const std::uint64_t nodes = lattice.nodes(i);
  const std::int64_t next_first = lattice.first_node[i + 1];
  const std::uint8_t* reached = lattice.reached.data() + begin;
  const StepMoves moves(lattice, i);
  const double drift_discount = fit.drift_discounts[i];
  for (std::uint64_t n = 0; n < nodes; ++n) {
    if (reached[n] == 0) continue;
    const Transition<double>& transition = moves.transitions[n];
    const std::int64_t middle = transition.middle - next_first;
    const std::array<double, 3>& p = transition.probabilities;
    double continuation;
    if constexpr (kDeterministic) {
      continuation = p[1] * next[middle];
    } else {
      continuation = p[0] * next[middle - 1] + p[1] * next[middle] + p[2] * next[middle + 1];
    }
    if constexpr (kKeep) kept[n] = continuation;
    const double node_discount = moves.factor_discounts[n] * drift_discount;
    double held = continuation * node_discount * spread_discount;
    if constexpr (kCallable) held = held <= call ? held : call;
    row[n] = held + cash;
  }
}

template <bool kDeterministic, bool kKeep>
void roll_back_step(const PlainLattice& lattice, const PlainLatticeFit& fit, std::uint64_t i, double cash,
                    const std::optional<double>& call, double spread_discount, const double* next, double* row,
                    double* kept) {
  if (call) {
    roll_back_step<kDeterministic, true, kKeep>(lattice, fit, i, cash, *call, spread_discount, next, row, kept);
  } else {
    roll_back_step<kDeterministic, false, kKeep>(lattice, fit, i, cash, 0.0, spread_discount, next, row, kept);
  }
}

template <bool kKeep>
void roll_back_step(const PlainLattice& lattice, const PlainLatticeFit& fit, std::uint64_t i, double cash,
                    const std::optional<double>& call, double spread_discount, const double* next, double* row,
                    double* kept) {
  if (lattice.deterministic) {
    roll_back_step<true, kKeep>(lattice, fit, i, cash, call, spread_discount, next, row, kept);
  } else {
    roll_back_step<false, kKeep>(lattice, fit, i, cash, call, spread_discount, next, row, kept);
  }
}

std::uint64_t widest_step(const PlainLattice& lattice) {
  std::uint64_t width = 0;
  for (std::uint64_t i = 0; i <= lattice.steps(); ++i) width = std::max(width, lattice.nodes(i));
  return width;
}

// The root value over two rows of `rows`; with `continuations`, every reached node's
// continuation kept there, flat as the lattice's lists (steps 0 .. n - 1).
double rolled_back_root(const PlainLattice& lattice, const PlainLatticeFit& fit, std::span<const double> cash,
                        std::span<const std::optional<double>> call_prices, double spread, std::vector<double>& rows,
                        std::vector<double>* continuations) {
  const std::uint64_t steps = lattice.steps();
  const std::uint64_t width = widest_step(lattice);
  rows.resize(2 * width);
  if (continuations != nullptr) continuations->resize(lattice.offset[steps]);
  double* next = rows.data();
  double* row = rows.data() + width;
  std::fill(next, next + lattice.nodes(steps), cash[steps]);
  const double spread_discount = std::exp(-spread * lattice.dt);
  for (std::uint64_t i = steps; i-- > 0;) {
    if (continuations != nullptr) {
      roll_back_step<true>(lattice, fit, i, cash[i], call_prices[i], spread_discount, next, row,
                           continuations->data() + lattice.offset[i]);
    } else {
      roll_back_step<false>(lattice, fit, i, cash[i], call_prices[i], spread_discount, next, row, nullptr);
    }
    std::swap(next, row);
  }
  return next[0];
}

// Every node's value, flat as the lattice's lists; an unreached node's is zero.
void roll_back_into(const PlainLattice& lattice, const PlainLatticeFit& fit, std::span<const double> cash,
                    std::span<const std::optional<double>> call_prices, double spread, std::vector<double>& values) {
  const std::uint64_t steps = lattice.steps();
  values.resize(lattice.offset[steps + 1]);
  std::fill(values.begin() + static_cast<std::ptrdiff_t>(lattice.offset[steps]), values.end(), cash[steps]);
  const double spread_discount = std::exp(-spread * lattice.dt);
  for (std::uint64_t i = steps; i-- > 0;) {
    const std::uint64_t begin = lattice.offset[i];
    double* row = values.data() + begin;
    for (std::uint64_t n = 0; n < lattice.nodes(i); ++n) {
      if (lattice.reached[begin + n] == 0) row[n] = 0.0;
    }
    roll_back_step<false>(lattice, fit, i, cash[i], call_prices[i], spread_discount,
                          values.data() + lattice.offset[i + 1], row, nullptr);
  }
}

}  // namespace

double rolled_back_value(const PlainLattice& lattice, const PlainLatticeFit& fit, std::span<const double> cash,
                         std::span<const std::optional<double>> call_prices, double spread, std::vector<double>& rows) {
  return rolled_back_root(lattice, fit, cash, call_prices, spread, rows, nullptr);
}

namespace {

// What the reverse of a step's moves reads of them, laid out for one pass over its nodes:
// the products of its spacing and variance the reverse of every move divides by, formed
// as the reverse of one move forms them.
struct StepShapes {
  const Transition<double>* transitions;
  const double* factor_discounts;
  const MoveShape* shapes;
  double variance_six;          // variance * 6
  double variance_squared_six;  // variance * variance * 6
  double spacing_two;           // spacing * 2
  double spacing_squared_two;   // spacing * spacing * 2

  StepShapes(const PlainLattice& lattice, std::uint64_t i) {
    const SharedMoves& moves = lattice.moves[lattice.step_moves[i]];
    const auto first = static_cast<std::uint64_t>(lattice.first_node[i] - moves.first_node);
    transitions = moves.transitions.data() + first;
    factor_discounts = moves.factor_discounts.data() + first;
    shapes = moves.shapes.data() + first;
    variance_six = moves.variance * 6.0;
    variance_squared_six = moves.variance * moves.variance * 6.0;
    spacing_two = moves.spacing * 2.0;
    spacing_squared_two = moves.spacing * moves.spacing * 2.0;
  }
};

// The sums the reverse of a step's moves adds into, held in registers over the step.
struct StepWeights {
  double variance = 0.0;
  double spacing = 0.0;       // of the step's own spacing
  double next_spacing = 0.0;  // of the next step's
};

// The reverse of one transition: the weights of its probabilities back through the
// normalisation, the floor at zero and the offset of the mean to the spacings at both ends
// of the step and the step's variance.
void add_transition_weights(const StepShapes& step, std::uint64_t n, std::int64_t j, double growth,
                            const std::array<double, 3>& weights, StepWeights& sums) {
  const Transition<double>& transition = step.transitions[n];
  const MoveShape& shape = step.shapes[n];
  const double offset = shape.offset;
  double normalised = 0.0;
  for (std::uint64_t m = 0; m < 3; ++m) normalised += weights[m] * transition.probabilities[m];
  std::array<double, 3> raw_weights{};
  for (std::uint64_t m = 0; m < 3; ++m) {
    raw_weights[m] = shape.raw[m] > 0.0 ? (weights[m] - normalised) / shape.sum : 0.0;
  }
  const double curvature_weight = raw_weights[0] + raw_weights[2] - 2.0 * raw_weights[1];
  const double skew_weight = raw_weights[2] - raw_weights[0];
  const double offset_weight = curvature_weight * 2.0 * offset / step.variance_six + skew_weight / step.spacing_two;
  sums.variance -= curvature_weight * offset * offset / step.variance_squared_six;
  sums.next_spacing -=
      skew_weight * offset / step.spacing_squared_two + offset_weight * static_cast<double>(transition.middle);
  sums.spacing += offset_weight * static_cast<double>(j) * growth;
}

// The discount factors' weights from each step's drift weight through its discount
// alone. The fit makes a node's discount at step i its moves' factor discount over the sum
// A_i, times P_i / P_{i-1}, where A_i / P_{i-1} depends on the moves alone (the state prices
// of step i are P_{i-1} times prices the moves fix): so P_k reaches the value only through
// the drift discounts of steps k and k + 1, and the weight the fit's reverse would carry
// from a drift through the later state prices cancels with the next step's.
void add_discount_factor_weights(std::span<const double> drift_weights, std::span<const double> discount_factors,
                                 double dt, std::vector<double>& weights) {
  const std::uint64_t steps = drift_weights.size();
  for (std::uint64_t i = 0; i < steps; ++i) {
    const double next = i + 1 < steps ? drift_weights[i + 1] : 0.0;
    weights[i] = -(drift_weights[i] - next) / (dt * discount_factors[i]);
  }
}

// A step's node weights carried to the next step's row, each target's contributions summed
// in node order as adding them into the row would, but in registers: the middle target
// grows with the node, so a target below the latest node's three has all its
// contributions and goes to the row once. The row starts at zero.
class NextStepWeights {
 public:
  explicit NextStepWeights(double* row) : row_(row) {}

  void add(std::int64_t down, double to_down, double to_middle, double to_up) {
    if (!open_) {
      open_ = true;
      down_ = down;
    } else if (down != down_) {
      move_to(down);
    }
    down_weight_ += to_down;
    middle_weight_ += to_middle;
    up_weight_ += to_up;
  }

  void close() {
    if (!open_) return;
    row_[down_] += down_weight_;
    row_[down_ + 1] += middle_weight_;
    row_[down_ + 2] += up_weight_;
  }

 private:
  void move_to(std::int64_t down) {
    const std::int64_t shift = down - down_;
    if (shift == 1) {
      row_[down_] += down_weight_;
      down_weight_ = middle_weight_;
      middle_weight_ = up_weight_;
      up_weight_ = 0.0;
    } else if (shift == 2) {
      row_[down_] += down_weight_;
      row_[down_ + 1] += middle_weight_;
      down_weight_ = up_weight_;
      middle_weight_ = 0.0;
      up_weight_ = 0.0;
    } else {
      close();
      down_weight_ = 0.0;
      middle_weight_ = 0.0;
      up_weight_ = 0.0;
    }
    down_ = down;
  }

  double* row_;
  bool open_ = false;
  std::int64_t down_ = 0;
  double down_weight_ = 0.0;
  double middle_weight_ = 0.0;
  double up_weight_ = 0.0;
};

// What the pass from the root weighs: each step's cash and drift, the spread and, with the
// variances' weights, each step's spacing through its nodes' rates and each node's
// continuation weight (zero where the call binds or nothing reaches).
struct RootWeights {
  std::vector<double> drifts;
  std::vector<double> spacings;  // with the variances' weights: n + 1, the last left at zero
  std::vector<double>* continuations = nullptr;  // with the variances' weights: one per node
};

// Reverse of the roll-back, root first: each node's weight in the value carried forward
// over two rows of `rows`, each sum taking its terms in node order. `continuation(i, n,
// transition)` is node n of step i's continuation as the roll-back formed it.
template <bool kVariances, class Continuation>
void weigh_from_root(const PlainLattice& lattice, const PlainLatticeFit& fit,
                     std::span<const std::optional<double>> call_prices, double spread, Continuation continuation,
                     std::vector<double>& rows, LatticeGradient& gradient, RootWeights& sums) {
  const std::uint64_t steps = lattice.steps();
  const double dt = lattice.dt;
  const std::uint8_t* reached = lattice.reached.data();
  const std::uint64_t width = widest_step(lattice);
  rows.resize(2 * width);
  double* weights = rows.data();
  double* next_weights = weights + width;
  weights[0] = 1.0;
  sums.drifts.assign(steps, 0.0);
  if constexpr (kVariances) {
    sums.spacings.assign(steps + 1, 0.0);
    sums.continuations->resize(lattice.offset[steps + 1]);
  }
  const double spread_discount = std::exp(-spread * dt);
  double spread_weight = 0.0;
  for (std::uint64_t i = 0; i < steps; ++i) {
    const std::optional<double>& call = call_prices[i];
    const StepMoves moves(lattice, i);
    const double drift_discount = fit.drift_discounts[i];
    const std::uint64_t begin = lattice.offset[i];
    const std::int64_t next_first = lattice.first_node[i + 1];
    std::fill(next_weights, next_weights + lattice.nodes(i + 1), 0.0);
    double cash_weight = 0.0;
    double drift_weight = 0.0;
    double spacing_weight = 0.0;
    NextStepWeights to_next(next_weights);
    for (std::uint64_t n = 0; n < lattice.nodes(i); ++n) {
      if constexpr (kVariances) (*sums.continuations)[begin + n] = 0.0;
      const double weight = weights[n];
      if (reached[begin + n] == 0 || weight == 0.0) continue;
      cash_weight += weight;
      const Transition<double>& transition = moves.transitions[n];
      const double discount = moves.factor_discounts[n] * drift_discount * spread_discount;
      const double held = continuation(i, n, transition) * discount;
      // The call binds unless the holder's value is strictly lower, as the AD minimum has it.
      if (call && !(held < *call)) continue;
      const double rate_weight = -dt * held * weight;
      drift_weight += rate_weight;
      spread_weight += rate_weight;
      const double continuation_weight = weight * discount;
      if constexpr (kVariances) {
        spacing_weight += static_cast<double>(lattice.node_index(i, begin + n)) * rate_weight;
        (*sums.continuations)[begin + n] = continuation_weight;
      }
      const std::array<double, 3>& p = transition.probabilities;
      if (lattice.deterministic) {
        next_weights[transition.middle - next_first] += p[1] * continuation_weight;
      } else {
        to_next.add(transition.middle - 1 - next_first, p[0] * continuation_weight, p[1] * continuation_weight,
                    p[2] * continuation_weight);
      }
    }
    to_next.close();
    gradient.cash[i] = cash_weight;
    sums.drifts[i] = drift_weight;
    if constexpr (kVariances) sums.spacings[i] = spacing_weight;
    std::swap(weights, next_weights);
  }
  gradient.spread = spread_weight;
  for (std::uint64_t n = 0; n < lattice.nodes(steps); ++n) gradient.cash[steps] += weights[n];
}

LatticeGradient empty_gradient(std::uint64_t steps, double value) {
  LatticeGradient gradient;
  gradient.value = value;
  gradient.discount_factors.assign(steps, 0.0);
  gradient.variances.assign(steps, 0.0);
  gradient.cash.assign(steps + 1, 0.0);
  return gradient;
}

// The gradient without the variances' weights: the roll-back keeps each node's
// continuation and the pass from the root needs nothing else. Nothing sized by the lattice
// is filled, and no pass runs back over the fit.
LatticeGradient gradient_without_variances(const PlainLattice& lattice, const PlainLatticeFit& fit,
                                           std::span<const double> discount_factors, std::span<const double> cash,
                                           std::span<const std::optional<double>> call_prices, double spread,
                                           LatticeWorkspace& workspace) {
  const double value = rolled_back_root(lattice, fit, cash, call_prices, spread, workspace.rows, &workspace.values);
  LatticeGradient gradient = empty_gradient(lattice.steps(), value);
  const double* continuations = workspace.values.data();
  const auto kept = [&](std::uint64_t i, std::uint64_t n, const Transition<double>&) {
    return continuations[lattice.offset[i] + n];
  };
  RootWeights sums;
  weigh_from_root<false>(lattice, fit, call_prices, spread, kept, workspace.rows, gradient, sums);
  add_discount_factor_weights(sums.drifts, discount_factors, lattice.dt, gradient.discount_factors);
  return gradient;
}

}  // namespace

LatticeGradient lattice_gradient(const PlainLattice& lattice, const PlainLatticeFit& fit,
                                 std::span<const double> variances, std::span<const double> discount_factors,
                                 std::span<const double> cash, std::span<const std::optional<double>> call_prices,
                                 double spread, LatticeWorkspace& workspace, VarianceWeights variance_weights) {
  const std::uint64_t steps = lattice.steps();
  if (variances.size() != steps) throw InternalFault("lattice gradient needs one variance per step");
  // The spacings come from the variances alone: without the variances' weights neither
  // they nor the probabilities' weights are needed.
  if (variance_weights == VarianceWeights::Unwanted || lattice.deterministic) {
    return gradient_without_variances(lattice, fit, discount_factors, cash, call_prices, spread, workspace);
  }
  const std::uint64_t nodes = lattice.offset[steps + 1];
  const double dt = lattice.dt;
  roll_back_into(lattice, fit, cash, call_prices, spread, workspace.values);
  const double* values = workspace.values.data();
  const std::uint8_t* reached = lattice.reached.data();
  const double* state_prices = fit.state_prices.data();
  LatticeGradient gradient = empty_gradient(steps, values[0]);

  // The probabilities' weights read the next step's values, so every node's value is kept
  // and the continuation formed from them as the roll-back formed it.
  const auto from_values = [&](std::uint64_t i, std::uint64_t, const Transition<double>& transition) {
    const std::uint64_t down = target_position(lattice.offset[i + 1], lattice.first_node[i + 1], transition.middle - 1);
    const std::array<double, 3>& p = transition.probabilities;
    return p[0] * values[down] + p[1] * values[down + 1] + p[2] * values[down + 2];
  };
  RootWeights sums;
  sums.continuations = &workspace.continuation_weights;
  weigh_from_root<true>(lattice, fit, call_prices, spread, from_values, workspace.rows, gradient, sums);
  add_discount_factor_weights(sums.drifts, discount_factors, dt, gradient.discount_factors);
  const double* continuation_weights = workspace.continuation_weights.data();
  std::vector<double>& drift_weights = sums.drifts;
  std::vector<double>& spacing_weights = sums.spacings;

  // Reverse of the fit, last step first, with each node's transition once both passes have
  // weighed its probabilities: through the state prices the drifts owe to the moves, and so
  // to the variances.
  workspace.state_weights.assign(nodes, 0.0);
  double* state_weights = workspace.state_weights.data();
  for (std::uint64_t i = steps; i-- > 0;) {
    const StepShapes step(lattice, i);
    const double drift_discount = fit.drift_discounts[i];
    const std::uint64_t begin = lattice.offset[i];
    const std::uint64_t end = lattice.offset[i + 1];
    const std::uint64_t next = lattice.offset[i + 1];
    const std::int64_t next_first = lattice.first_node[i + 1];
    double drift_weight = drift_weights[i];
    StepWeights sums{gradient.variances[i], spacing_weights[i], spacing_weights[i + 1]};
    for (std::uint64_t position = begin; position < end; ++position) {
      if (reached[position] == 0) continue;
      const Transition<double>& transition = step.transitions[position - begin];
      const std::uint64_t down = target_position(next, next_first, transition.middle - 1);
      const double discount = step.factor_discounts[position - begin] * drift_discount;
      const double weight = state_prices[position] * discount;
      double weight_adjoint = 0.0;
      std::array<double, 3> probability_weights{};
      for (std::uint64_t m = lattice.first_move(); m < lattice.end_move(); ++m) {
        weight_adjoint += transition.probabilities[m] * state_weights[down + m];
        probability_weights[m] = values[down + m] * continuation_weights[position] + weight * state_weights[down + m];
      }
      state_weights[position] += weight_adjoint * discount;
      const double rate_weight = -dt * weight * weight_adjoint;
      drift_weight += rate_weight;
      const std::int64_t j = lattice.node_index(i, position);
      sums.spacing += static_cast<double>(j) * rate_weight;
      add_transition_weights(step, position - begin, j, lattice.growth, probability_weights, sums);
    }
    // drift = (ln A - ln P) / dt
    const double sum_weight = drift_weight / (dt * fit.sums[i]);
    for (std::uint64_t position = begin; position < end; ++position) {
      if (reached[position] == 0) continue;
      const double j = static_cast<double>(lattice.node_index(i, position));
      const double factor = step.factor_discounts[position - begin];
      state_weights[position] += sum_weight * factor;
      sums.spacing += sum_weight * state_prices[position] * factor * (-j * dt);
    }
    drift_weights[i] = drift_weight;
    gradient.variances[i] = sums.variance;
    spacing_weights[i] = sums.spacing;
    spacing_weights[i + 1] = sums.next_spacing;
  }
  // The spacings are sqrt(3 V): dx_0 and dx_1 both from the first variance.
  gradient.variances[0] += spacing_weights[0] * 1.5 / lattice.spacings[0];
  for (std::uint64_t i = 0; i < steps; ++i) {
    gradient.variances[i] += spacing_weights[i + 1] * 1.5 / lattice.spacings[i + 1];
  }
  return gradient;
}

template HullWhiteTransitions<double> lattice_transitions(std::span<const double>, double, double, std::uint64_t);
template HullWhiteTransitions<Dual> lattice_transitions(std::span<const Dual>, double, double, std::uint64_t);
template LatticeFit<double> fit_lattice(const HullWhiteTransitions<double>&, std::span<const double>);
template LatticeFit<Dual> fit_lattice(const HullWhiteTransitions<Dual>&, std::span<const Dual>);
template void lattice_transitions_into(std::span<const double>, double, double, std::uint64_t,
                                       HullWhiteTransitions<double>&);
template void fit_lattice_into(const HullWhiteTransitions<double>&, std::span<const double>, LatticeFit<double>&);
template std::vector<double> roll_back(const HullWhiteTransitions<double>&, const LatticeFit<double>&,
                                       std::span<const double>, std::span<const std::optional<double>>,
                                       const double&);
template std::vector<Dual> roll_back(const HullWhiteTransitions<Dual>&, const LatticeFit<Dual>&,
                                     std::span<const Dual>, std::span<const std::optional<double>>, const Dual&);
template void roll_back_into(const HullWhiteTransitions<double>&, const LatticeFit<double>&, std::span<const double>,
                             std::span<const std::optional<double>>, const double&, std::vector<double>&);
template double lattice_value(const HullWhiteTransitions<double>&, std::span<const double>,
                              const BondEventGrid<double>&, const double&);
template Dual lattice_value(const HullWhiteTransitions<Dual>&, std::span<const Dual>, const BondEventGrid<Dual>&,
                            const Dual&);

}  // namespace corvane
