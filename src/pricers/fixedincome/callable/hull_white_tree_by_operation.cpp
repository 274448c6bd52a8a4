/*
 * Builds the recombining lattice, fits it to a discount curve and values a callable bond on it, in
 * three passes over the same flat node lists. The first pass runs forward and fixes each step's
 * node range, the reached nodes and their moves. The second also runs forward, carrying state
 * prices from the root and solving one drift per step. The third runs backward from the last
 * step's cash to the root. The passes must run in that order, since the fit reads the moves and
 * the roll-back reads both the moves and the fitted node discounts.
 */
#include "pricers/fixedincome/callable/hull_white_tree_by_operation.hpp"

#include <cmath>
#include <concepts>
#include <optional>
#include <vector>

#include "pricers/fixedincome/callable/internal/lattice_building.hpp"
#include "utils/cv_error.hpp"
#include "utils/internal_fault.hpp"

namespace corvane {
namespace {

using tree_detail::deterministic_variances;
using tree_detail::make_transition;
using tree_detail::node_ranges;
using tree_detail::NodeRanges;
using tree_detail::over_budget;
using tree_detail::plain_spacings;

// The AD minimum with a constant: the derivative passes only where the variable side wins
// strictly, as the AD number's own operations decide.
template <Scalar T>
T capped_at(const T& x, double cap) {
  if constexpr (std::same_as<T, Dual>) {
    return min(x, Dual::constant(cap));
  } else {
    return x <= cap ? x : cap;
  }
}

// Lays out one node of index 0 per step, moving to the next with probability one. Zero steps are
// allowed and give a lone root with no moves. The budget is compared with steps + 1 because the
// terminal node counts too.
template <Scalar T>
void deterministic_lattice(std::uint64_t steps, double dt, std::uint64_t budget, HullWhiteTransitions<T>& lattice) {
  if (steps + 1 > budget) throw over_budget(budget);
  lattice.dt = dt;
  // The only node has index 0, so its mean is zero whatever the decay.
  lattice.growth = 1.0;
  lattice.deterministic = true;
  lattice.spacings.assign(steps + 1, constant_of<T>(0.0));
  lattice.first_node.assign(steps + 1, 0);
  lattice.offset.resize(steps + 2);
  // With one node per step the offset equals the step number; the extra last entry is the node
  // total. Two steps give 0, 1, 2, 3.
  for (std::uint64_t i = 0; i < steps + 2; ++i) lattice.offset[i] = i;
  lattice.transitions.assign(steps, Transition<T>{0, {constant_of<T>(0.0), constant_of<T>(1.0), constant_of<T>(0.0)}});
  lattice.reached.assign(steps + 1, 1);
}

}  // namespace

template <Scalar T>
HullWhiteTransitions<T> lattice_transitions(std::span<const T> variances, double alpha, double dt,
                                            std::uint64_t budget) {
  HullWhiteTransitions<T> lattice;
  lattice_transitions_into(variances, alpha, dt, budget, lattice);
  return lattice;
}

// The shape of the lattice (ranges and budget) is settled on plain values first, so a refusal
// there leaves `lattice` untouched. Only the spacings and probabilities are then formed in T and
// can carry derivatives.
template <Scalar T>
void lattice_transitions_into(std::span<const T> variances, double alpha, double dt, std::uint64_t budget,
                              HullWhiteTransitions<T>& lattice) {
  const std::uint64_t steps = variances.size();
  std::vector<double> plain(steps);
  for (std::uint64_t i = 0; i < steps; ++i) plain[i] = value(variances[i]);
  // Zero steps must be caught here, as variances[0] is read further down.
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
  // The first variance is used twice, so n variances give n + 1 spacings: V0, V1 become sqrt(3
  // V0), sqrt(3 V0), sqrt(3 V1).
  lattice.spacings.push_back(sqrt(variances[0] * 3.0));
  for (const T& variance : variances) lattice.spacings.push_back(sqrt(variance * 3.0));
  // A finite variance can still overflow when multiplied by 3, which shows up as an infinite
  // spacing.
  for (const T& spacing : lattice.spacings) {
    if (!std::isfinite(value(spacing))) throw CvError::invalid_value("Hull-White tree spacing is not finite");
  }
  lattice.first_node = ranges->first;
  lattice.offset.resize(steps + 2);
  lattice.offset[0] = 0;
  for (std::uint64_t i = 0; i <= steps; ++i) {
    // Both ends of a range belong to it, hence the + 1: first -1 and last 1 make three nodes.
    lattice.offset[i + 1] = lattice.offset[i] + static_cast<std::uint64_t>(ranges->last[i] - ranges->first[i]) + 1;
  }
  // Every transition is reset, so storage kept from another lattice holds none of its moves.
  lattice.transitions.assign(lattice.offset[steps], Transition<T>{});
  lattice.reached.assign(lattice.offset[steps + 1], 0);
  lattice.reached[0] = 1;
  // Steps must go forward: a step's reached flags are complete only once every node of the step
  // before has marked its targets. An unreached node keeps the default transition with zero
  // probabilities.
  for (std::uint64_t i = 0; i < steps; ++i) {
    for (std::uint64_t position = lattice.offset[i]; position < lattice.offset[i + 1]; ++position) {
      if (lattice.reached[position] == 0) continue;
      // With both spacings 0.02, growth 0.9 and j = 3, the mean is 0.054, or 2.7 spacings, so the
      // middle is 3 and the offset -0.006. The down, middle and up probabilities come to about
      // 0.362, 0.577 and 0.062.
      Transition<T> transition = make_transition(lattice.node_index(i, position), lattice.spacings[i],
                                                 lattice.spacings[i + 1], variances[i], growth);
      // Flat position of the lowest target; the other two follow it directly. If the next step
      // starts at 4 with first node -2, middle 0 gives 4 + (-1 + 2) = 5, so positions 5, 6 and 7
      // are marked.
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

// Forward induction: when step i is handled its state prices are final, because moves lead only to
// the next step. They give the step's drift, and the drift then gives the state prices of step i +
// 1.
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
  // State prices are accumulated with +=, so storage reused from an earlier fit has to be zeroed.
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
    // Written as a negated comparison so that NaN is refused along with zero and negative values.
    if (!(value(discount) > 0.0)) throw CvError::invalid_value("Bond lattice requires positive discount factors");
    // Solves sum * exp(-drift * dt) = discount. At the root the sum is 1, so a discount factor of
    // 0.99 with dt 0.25 gives a drift of about 0.0402 and a drift discount of 0.99.
    const T drift = log(sum / discount) / dt;
    const T drift_discount = exp(-drift * dt);
    for (std::uint64_t position = lattice.offset[i]; position < lattice.offset[i + 1]; ++position) {
      if (lattice.reached[position] == 0) continue;
      const Transition<T>& transition = lattice.transitions[position];
      const T node_discount = factor_discounts[position - lattice.offset[i]] * drift_discount;
      const T weight = fit.state_prices[position] * node_discount;
      // On the single-node lattice middle - 1 lies one below the step, and the unsigned sum wraps
      // round to the position just before it. Only down + 1 is then used, which is the node
      // itself.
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

// `cash` needs an entry for each of the n + 1 grid times, while `call_prices` is read for the
// first n only. The lattice and fit are not changed, so one fit serves any number of spreads.
template <Scalar T>
void roll_back_into(const HullWhiteTransitions<T>& lattice, const LatticeFit<T>& fit, std::span<const T> cash,
                    std::span<const std::optional<double>> call_prices, const T& spread, std::vector<T>& values) {
  using std::exp;
  const std::uint64_t steps = lattice.steps();
  values.assign(lattice.offset[steps + 1], constant_of<T>(0.0));
  // Terminal nodes all receive the final cash, reached or not; at earlier steps an unreached node
  // stays at zero.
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
      // The single-node case reads the middle value alone, since at the last move down + 2 would
      // be past the end of `values`.
      const T continuation = lattice.deterministic
                                 ? T(p[1] * values[down + 1])
                                 : T(p[0] * values[down] + p[1] * values[down + 1] + p[2] * values[down + 2]);
      T held = continuation * fit.node_discounts[position] * spread_discount;
      // With a call at 100 and cash of 2.5, a held value of 101.2 becomes 100 and the node 102.5;
      // a held value of 99 is left alone and the node is 101.5.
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

// Fits anew on each call; a search over spreads can fit once and repeat only the roll-back.
template <Scalar T>
T lattice_value(const HullWhiteTransitions<T>& lattice, std::span<const T> discount_factors,
                const BondEventGrid<T>& grid, const T& spread) {
  const LatticeFit<T> fit = fit_lattice(lattice, discount_factors);
  return roll_back(lattice, fit, std::span<const T>(grid.cashflows), grid.call_prices, spread).front();
}

// The template bodies are in this source file, so other sources can link only to the
// instantiations listed here. The `_into` forms are listed for double alone; their Dual versions
// are instantiated through the returning forms that call them. A new combination needs a line here
// and its extern declaration in the header.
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
