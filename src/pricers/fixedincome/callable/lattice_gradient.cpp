#include "pricers/fixedincome/callable/lattice_gradient.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "pricers/fixedincome/callable/internal/plain_lattice_passes.hpp"
#include "utils/internal_fault.hpp"

namespace corvane {
namespace {

using tree_detail::roll_back_into;
using tree_detail::rolled_back_root;
using tree_detail::StepMoves;
using tree_detail::target_position;
using tree_detail::widest_step;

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

}  // namespace corvane
