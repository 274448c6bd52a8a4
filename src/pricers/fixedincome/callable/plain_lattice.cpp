/*
 * Builds a trinomial lattice in plain doubles from one variance per step, fits a drift per step so
 * that the lattice reprices given discount factors, and rolls cash flows capped by call prices
 * back to a value at the root. The calls go in that order: plain_lattice_into fills the lattice,
 * plain_fit_into reads it forwards from the root, and the roll-backs read lattice and fit
 * backwards from the last step. Nodes of all steps lie in one flat sequence, cut into steps by
 * offset, and the reached flags over it tell later passes which nodes hold a valid move. Steps
 * with identical spacings and variance share one set of moves.
 */
#include "pricers/fixedincome/callable/plain_lattice.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>

#include "pricers/fixedincome/callable/internal/lattice_building.hpp"
#include "pricers/fixedincome/callable/internal/plain_lattice_passes.hpp"
#include "utils/cv_error.hpp"
#include "utils/internal_fault.hpp"

namespace corvane {
namespace {

using tree_detail::deterministic_variances;
using tree_detail::floored_at_zero;
using tree_detail::make_transition;
using tree_detail::node_ranges;
using tree_detail::NodeRanges;
using tree_detail::over_budget;
using tree_detail::plain_spacings;
using tree_detail::raw_probabilities;
using tree_detail::rolled_back_root;
using tree_detail::StepMoves;
using tree_detail::target_position;

// The moves shared by the steps whose spacings and variance are equal bit for bit.
struct MovesKey {
  // Holding bit patterns rather than doubles gives the map a strict order whatever the values are,
  // and makes two steps share moves only where their arithmetic would be identical.
  std::uint64_t previous_spacing;
  std::uint64_t spacing;
  std::uint64_t variance;
  auto operator<=>(const MovesKey&) const = default;
};

// With no variance the lattice is a single chain of nodes, so position i is step i and steps + 1
// nodes count against the budget. All steps point at one set of moves whose middle probability is
// 1. It also serves zero steps, leaving just the root and no step_moves.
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
  // Same formula as in the lattice with growth, taken at node 0 and spacing 0, so it is 1 for a
  // finite dt.
  moves.factor_discounts.assign(1, std::exp(-(0.0 * dt) * 0.0));
  moves.shapes.assign(1, MoveShape{});
}

// The offset and raw probabilities of the move of node j to `middle`, as make_transition
// forms them, and the sum of the raw probabilities floored at zero.
MoveShape move_shape(std::int64_t j, std::int64_t middle, double previous_spacing, double spacing, double variance,
                     double growth) {
  // For example j = 2, previous spacing 0.01 and growth 0.9 give a mean of 0.018; with middle = 2
  // and spacing 0.01 the offset is -0.002.
  const double mean = static_cast<double>(j) * previous_spacing * growth;
  const double offset = mean - static_cast<double>(middle) * spacing;
  const std::array<double, 3> raw = raw_probabilities(offset, variance, spacing);
  return {offset, raw, floored_at_zero(raw[0]) + floored_at_zero(raw[1]) + floored_at_zero(raw[2])};
}

// Needs at least one variance, since the first is read unconditionally. It works in three stages:
// node ranges and offsets, then the sets of moves and the nodes each covers, then a forward sweep
// that makes the moves of reached nodes.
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
  // spacings[i + 1] comes from variances[i], so step 0 has none of its own and repeats the first:
  // a variance of 0.0003 gives 0.03 for both. The repeat also lets step 0 share its moves with
  // step 1 when their variances are equal.
  lattice.spacings.push_back(std::sqrt(variances[0] * 3.0));
  for (const double variance : variances) lattice.spacings.push_back(std::sqrt(variance * 3.0));
  for (const double spacing : lattice.spacings) {
    // A negative variance shows up here as NaN and an overflowing one as infinity.
    if (!std::isfinite(spacing)) throw CvError::invalid_value("Hull-White tree spacing is not finite");
  }
  lattice.first_node = ranges->first;
  lattice.offset.resize(steps + 2);
  lattice.offset[0] = 0;
  for (std::uint64_t i = 0; i <= steps; ++i) {
    // Ranges include both ends, hence the 1: steps covering nodes 0..0 and -1..1 give offsets 0,
    // 1, 4. The last entry is the total number of nodes.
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
    // On a key already present try_emplace leaves the map alone and returns the earlier index, so
    // count grows only with a new set.
    const auto [found, added] = shared.try_emplace(key, count);
    if (added) {
      // Entries left from an earlier lattice are reused together with their vectors' storage; the
      // resize after the loop drops the surplus ones.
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
    // Steps with one key can differ in width: ranges -1..1 and -3..3 make the set cover -3..3.
    // Entries are indexed by j - first_node, so the vectors can be sized only once every step has
    // been merged.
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
  // Steps must be taken in ascending order: a node is marked only by moves from the step before,
  // so the flags of step i are final when its turn comes.
  for (std::uint64_t i = 0; i < steps; ++i) {
    const std::uint32_t k = lattice.step_moves[i];
    SharedMoves& moves = lattice.moves[k];
    for (std::uint64_t position = lattice.offset[i]; position < lattice.offset[i + 1]; ++position) {
      if (lattice.reached[position] == 0) continue;
      const std::int64_t j = lattice.node_index(i, position);
      const auto entry = static_cast<std::uint64_t>(j - moves.first_node);
      // A shared set is visited by several steps; the first to reach node j fills the entry and
      // the others reuse it.
      if (made[k][entry] == 0) {
        moves.transitions[entry] = make_transition(j, moves.previous_spacing, moves.spacing, moves.variance, growth);
        moves.shapes[entry] = move_shape(j, moves.transitions[entry].middle, moves.previous_spacing, moves.spacing,
                                         moves.variance, growth);
        // The discount for the node's own level j * previous_spacing over dt, before any drift: j
        // = 2, dt = 0.5 and spacing 0.01 give exp(-0.01), about 0.990. Keeping the drift out is
        // what allows steps with different drifts to share it.
        moves.factor_discounts[entry] = std::exp(-(static_cast<double>(j) * dt) * moves.previous_spacing);
        made[k][entry] = 1;
      }
      const std::uint64_t down =
          target_position(lattice.offset[i + 1], lattice.first_node[i + 1], moves.transitions[entry].middle - 1);
      // The nodes middle - 1, middle and middle + 1 are adjacent. All three are marked even where
      // a probability is zero, because the roll-back reads all three.
      lattice.reached[down] = lattice.reached[down + 1] = lattice.reached[down + 2] = 1;
    }
  }
}

}  // namespace

// Storage already in the lattice is reused. An exception can leave it partly rewritten, so it must
// be built again before use. Zero steps must take the deterministic branch, as the other reads the
// first variance.
void plain_lattice_into(std::span<const double> variances, double alpha, double dt, std::uint64_t budget,
                        PlainLattice& lattice) {
  const std::uint64_t steps = variances.size();
  if (steps == 0 || deterministic_variances(variances)) {
    deterministic_plain_lattice(steps, dt, budget, lattice);
    return;
  }
  plain_lattice_with_growth(variances, std::exp(-alpha * dt), dt, budget, lattice);
}

// Works forwards on state prices, the value at the root of 1 paid at a node. Each step first sums
// them with their factor discounts, solves for the drift in closed form, and only then spreads
// them to the next step, which the following drift depends on.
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
      // An unreached node has only a reset transition, which must not be followed.
      if (reached[position] == 0) continue;
      sum += state_prices[position] * moves.factor_discounts[position - begin];
    }
    const double discount = discount_factors[i];
    // Written as a negation so that NaN is refused along with zero and negative values.
    if (!(discount > 0.0)) throw CvError::invalid_value("Bond lattice requires positive discount factors");
    // Chosen so that sum * exp(-drift * dt) equals the discount factor. With sum = 1, discount
    // 0.95 and dt = 0.5 the drift is about 0.1026 and the drift discount 0.95.
    const double drift = std::log(sum / discount) / dt;
    const double drift_discount = std::exp(-drift * dt);
    for (std::uint64_t position = begin; position < end; ++position) {
      if (reached[position] == 0) continue;
      const Transition<double>& transition = moves.transitions[position - begin];
      const double node_discount = moves.factor_discounts[position - begin] * drift_discount;
      const double weight = state_prices[position] * node_discount;
      const std::uint64_t down = target_position(next, next_first, transition.middle - 1);
      // Several nodes can lead to the same target, so weights accumulate. In a deterministic
      // lattice middle - 1 falls one before the step's only node, so only the middle move, m = 1,
      // has somewhere to land.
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
    // The row keeps whatever it held at an unreached node. No reached node reads it, since the
    // targets of every reached node are themselves marked reached.
    if (reached[n] == 0) continue;
    const Transition<double>& transition = moves.transitions[n];
    // Turns a node number into an index in `next`: middle = 1 with next_first = -2 gives 3, with
    // neighbours at 2 and 4.
    const std::int64_t middle = transition.middle - next_first;
    const std::array<double, 3>& p = transition.probabilities;
    double continuation;
    if constexpr (kDeterministic) {
      // The next step has one node here, so the outer two reads would fall outside it.
      continuation = p[1] * next[middle];
    } else {
      continuation = p[0] * next[middle - 1] + p[1] * next[middle] + p[2] * next[middle + 1];
    }
    // Kept before discounting, the call and the cash.
    if constexpr (kKeep) kept[n] = continuation;
    const double node_discount = moves.factor_discounts[n] * drift_discount;
    double held = continuation * node_discount * spread_discount;
    // The call caps the held value only, and cash is added afterwards: held 101.5, call 100 and
    // cash 2 give 102. At equality the held value stands.
    if constexpr (kCallable) held = held <= call ? held : call;
    row[n] = held + cash;
  }
}

// Turns the optional call into a template argument, so the node loop carries no test for it; the
// 0.0 passed without a call is never read.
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

}  // namespace

namespace tree_detail {

// Counts the final step too, since its values also go through a row.
std::uint64_t widest_step(const PlainLattice& lattice) {
  std::uint64_t width = 0;
  for (std::uint64_t i = 0; i <= lattice.steps(); ++i) width = std::max(width, lattice.nodes(i));
  return width;
}

// Needs steps + 1 cash amounts and a call price entry, possibly empty, for each step before the
// last. Two rows of the widest step's size suffice because a step reads only the one after it.
// With zero steps the result is cash[0].
double rolled_back_root(const PlainLattice& lattice, const PlainLatticeFit& fit, std::span<const double> cash,
                        std::span<const std::optional<double>> call_prices, double spread, std::vector<double>& rows,
                        std::vector<double>* continuations) {
  const std::uint64_t steps = lattice.steps();
  const std::uint64_t width = widest_step(lattice);
  rows.resize(2 * width);
  // The last step has no continuation, so the size stops at its offset. Entries of unreached nodes
  // are not written.
  if (continuations != nullptr) continuations->resize(lattice.offset[steps]);
  double* next = rows.data();
  double* row = rows.data() + width;
  std::fill(next, next + lattice.nodes(steps), cash[steps]);
  const double spread_discount = std::exp(-spread * lattice.dt);
  // The index is unsigned, so it is tested before the decrement; the body runs from steps - 1 down
  // to 0.
  for (std::uint64_t i = steps; i-- > 0;) {
    if (continuations != nullptr) {
      roll_back_step<true>(lattice, fit, i, cash[i], call_prices[i], spread_discount, next, row,
                           continuations->data() + lattice.offset[i]);
    } else {
      roll_back_step<false>(lattice, fit, i, cash[i], call_prices[i], spread_discount, next, row, nullptr);
    }
    std::swap(next, row);
  }
  // After the final swap `next` holds step 0, whose first entry is the root.
  return next[0];
}

// Same arithmetic as rolled_back_root, but each step writes to its own block of `values`, laid out
// by offset, so all node values survive and the root's is values[0].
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
      // `values` may hold numbers from an earlier use and the step skips unreached nodes, so they
      // are zeroed here. The last step differs: all its nodes get the final cash, reached or not.
      if (lattice.reached[begin + n] == 0) row[n] = 0.0;
    }
    roll_back_step<false>(lattice, fit, i, cash[i], call_prices[i], spread_discount,
                          values.data() + lattice.offset[i + 1], row, nullptr);
  }
}

}  // namespace tree_detail

// `rows` is scratch that is resized as needed, so passing the same vector again saves allocations.
double rolled_back_value(const PlainLattice& lattice, const PlainLatticeFit& fit, std::span<const double> cash,
                         std::span<const std::optional<double>> call_prices, double spread, std::vector<double>& rows) {
  return rolled_back_root(lattice, fit, cash, call_prices, spread, rows, nullptr);
}

}  // namespace corvane
