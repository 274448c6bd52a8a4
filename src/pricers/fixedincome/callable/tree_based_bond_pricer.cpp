#include "pricers/fixedincome/callable/tree_based_bond_pricer.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "ad/dual_values.hpp"
#include "ad/recorded_gradient.hpp"
#include "pricers/fixedincome/callable/bond_event_grid.hpp"
#include "pricers/fixedincome/callable/hull_white_tree.hpp"
#include "pricers/fixedincome/callable/hull_white_tree_by_operation.hpp"
#include "pricers/fixedincome/callable/lattice_gradient.hpp"
#include "pricers/fixedincome/callable/plain_lattice.hpp"
#include "rates/reclocked_curve.hpp"
#include "utils/spare_storage.hpp"
#include "utils/cv_error.hpp"

namespace corvane {
namespace {

// Every tape node of a lattice recorded operation by operation is two cache lines, and a
// lattice node records some twenty of them: this many nodes stay under half a gigabyte.
constexpr std::uint64_t kMaxRecordedTreeNodes = std::uint64_t{1} << 17;

void check_tree_budget(std::span<const double> variances, double alpha, double dt,
                       const TimeGridConfiguration& time_grid, std::uint64_t budget) {
  if (tree_node_count(variances, alpha, dt, budget)) return;
  throw CvError::invalid_value("Hull-White tree on " + std::to_string(variances.size()) + " steps (" +
                               time_grid.debug_string() + ") needs more than " + std::to_string(budget) +
                               " lattice nodes; lower steps_per_year or max_steps");
}

// What the lattice and the fit in a storage were built from: a later valuation, in this
// evaluation or the thread's next, whose grid, model and curve give the same numbers uses
// them as they are.
struct BuiltFrom {
  bool lattice = false;
  std::vector<double> variances;
  double alpha = 0.0;
  double dt = 0.0;
  bool fit = false;
  std::vector<double> discount_factors;
};

// Everything a lattice valuation sizes by its nodes, lent by the thread between
// evaluations (SpareStorage) with what it was built from: a ten-year bond at the default
// grid needs some 8 MB.
struct LatticeStorage {
  PlainLattice lattice;
  PlainLatticeFit fit;
  LatticeWorkspace workspace;
  BuiltFrom built;
};

template <class V>
std::uint64_t capacity_bytes(const V& v) {
  return static_cast<std::uint64_t>(v.capacity()) * sizeof(typename V::value_type);
}

std::uint64_t capacity_bytes(const LatticeStorage& s) {
  const PlainLattice& l = s.lattice;
  const PlainLatticeFit& f = s.fit;
  const LatticeWorkspace& w = s.workspace;
  std::uint64_t moves = capacity_bytes(l.moves);
  for (const SharedMoves& m : l.moves) {
    moves += capacity_bytes(m.transitions) + capacity_bytes(m.factor_discounts) + capacity_bytes(m.shapes);
  }
  return capacity_bytes(l.spacings) + capacity_bytes(l.first_node) + capacity_bytes(l.offset) +
         capacity_bytes(l.reached) + capacity_bytes(l.step_moves) + moves + capacity_bytes(f.drifts) +
         capacity_bytes(f.sums) + capacity_bytes(f.drift_discounts) + capacity_bytes(f.state_prices) +
         capacity_bytes(w.rows) + capacity_bytes(w.values) + capacity_bytes(w.state_weights) +
         capacity_bytes(w.continuation_weights) + capacity_bytes(s.built.variances) +
         capacity_bytes(s.built.discount_factors);
}

// A thirty-year bond at the default grid (1.7 million nodes) takes some 15 MB for a value
// (a node's reached flag and state price, and the shared moves) and some 30 MB with its
// sensitivities (a node's continuation for the reverse pass; 60 MB when a calibrated
// sigma's weights need every node's value and two weights): kept, the thread's next
// evaluation of it neither faults in nor fills fresh pages.
constexpr std::uint64_t kMaxSpareLatticeBytes = std::uint64_t{192} << 20;

using SpareLattice = SpareStorage<LatticeStorage, kMaxSpareLatticeBytes>;

}  // namespace

// The lattice and fit of one evaluation, in the thread's spare storage, taken at the first
// valuation and given back, with what they were built from, when the evaluation ends. Each
// is built again only when a valuation's variances or discount factors differ from those
// it was built from, so the trial spreads of a solve, the AD valuation and the thread's
// next evaluation of a bond on the same grid and curve reuse them.
class TreeLatticeCache {
 public:
  TreeLatticeCache() = default;
  TreeLatticeCache(const TreeLatticeCache&) = delete;
  TreeLatticeCache& operator=(const TreeLatticeCache&) = delete;
  ~TreeLatticeCache() {
    if (!storage_) return;
    const std::uint64_t bytes = capacity_bytes(*storage_);
    SpareLattice::give_back(std::move(*storage_), bytes);
  }

  const PlainLattice& transitions(std::span<const double> variances, double alpha, double dt,
                                  const TimeGridConfiguration& time_grid) {
    LatticeStorage& s = storage();
    BuiltFrom& built = s.built;
    if (!built.lattice || alpha != built.alpha || dt != built.dt || !std::ranges::equal(variances, built.variances)) {
      built.lattice = false;
      built.fit = false;
      check_node_budget(variances, alpha, dt, time_grid);
      plain_lattice_into(variances, alpha, dt, kMaxTreeNodes, s.lattice);
      built.variances.assign(variances.begin(), variances.end());
      built.alpha = alpha;
      built.dt = dt;
      built.lattice = true;
    }
    return s.lattice;
  }

  // Of the lattice last returned by transitions().
  const PlainLatticeFit& fit(std::span<const double> discount_factors) {
    LatticeStorage& s = *storage_;
    BuiltFrom& built = s.built;
    if (!built.fit || !std::ranges::equal(discount_factors, built.discount_factors)) {
      built.fit = false;
      plain_fit_into(s.lattice, discount_factors, s.fit);
      built.discount_factors.assign(discount_factors.begin(), discount_factors.end());
      built.fit = true;
    }
    return s.fit;
  }

  LatticeWorkspace& workspace() { return storage().workspace; }

 private:
  static void check_node_budget(std::span<const double> variances, double alpha, double dt,
                                const TimeGridConfiguration& time_grid) {
    check_tree_budget(variances, alpha, dt, time_grid, kMaxTreeNodes);
  }

  LatticeStorage& storage() {
    if (!storage_) storage_ = SpareLattice::take();
    return *storage_;
  }

  std::optional<LatticeStorage> storage_;
};

namespace {

// What both number types read off the event grid and the model before the lattice.
template <Scalar T>
struct LatticeInputs {
  BondEventGrid<T> grid;
  double dt;
  std::vector<T> variances;
  std::vector<T> discount_factors;  // at (i + 1) dt on the model's clock
};

template <Scalar T>
LatticeInputs<T> lattice_inputs(const CallableBondModel<T>& model, const BondValuationInputs<T>& inputs) {
  BondEventGrid<T> grid = bond_event_grid<T>(inputs.leg, inputs.call_schedule, inputs.cashflows, inputs.units,
                                             inputs.valuation_date, model.time_grid);
  if (grid.steps >= (std::uint64_t{1} << 32)) throw CvError::invalid_value("Bond lattice step count exceeds u32");
  const double dt = grid.maturity / static_cast<double>(grid.steps);
  std::vector<T> variances =
      transition_variances<T>(model.parameters.sigma_schedule(), grid.steps, model.parameters.alpha(), dt);
  // The grid's times are on the model's clock: the curve is read on it.
  const ReclockedCurve<T> curve(inputs.curve, model.time_grid.day_counter);
  std::vector<T> discount_factors;
  discount_factors.reserve(grid.steps);
  for (std::uint64_t i = 0; i < grid.steps; ++i) {
    discount_factors.push_back(curve.discount_factor_from_time(static_cast<double>(i + 1) * dt));
  }
  return {std::move(grid), dt, std::move(variances), std::move(discount_factors)};
}

// Whether the variances' weights can reach a reported sensitivity. A calibrated model's
// sigmas are tied to the curve and volatility pillars the calibration read; a fixed
// model's are leaves of this valuation's own (HullWhiteParameters::ad_parameters), whose
// weights no report reads: the reverse of the lattice's moves, most of its cost, is then
// left out.
bool variances_reported(const CallableBondModel<Dual>& model, std::span<const Dual> variances) {
  if (!model.parameters.calibration()) return false;
  for (const Dual& x : variances) {
    if (x.has_node()) return true;
  }
  return false;
}

double checked(double value) {
  if (!std::isfinite(value)) throw CvError::invalid_value("Hull-White tree value is not finite");
  return value;
}

// A lattice within the node budget that still does not fit in the memory at hand is refused
// as the grid's fault, like one beyond the budget.
template <class Valuation>
auto within_memory(const TimeGridConfiguration& time_grid, Valuation valuation) {
  try {
    return valuation();
  } catch (const std::bad_alloc&) {
    throw CvError::invalid_value("Hull-White tree on " + time_grid.debug_string() +
                                 " does not fit in memory; lower steps_per_year or max_steps");
  }
}

}  // namespace

std::optional<TreeBasedEngine::Setup> TreeBasedEngine::setup(const PricerImplementation& pricer) {
  if (pricer.kind() != PricerKind::TreeBased) return std::nullopt;
  return std::make_shared<TreeLatticeCache>();
}

double TreeBasedEngine::value(const Setup& lattices, const CallableBondModel<double>& model,
                              const BondValuationInputs<double>& inputs, double spread) {
  return within_memory(model.time_grid, [&] {
    const LatticeInputs<double> lattice_in = lattice_inputs(model, inputs);
    std::optional<TreeLatticeCache> unshared;
    TreeLatticeCache& cache = lattices ? *lattices : unshared.emplace();
    const PlainLattice& lattice =
        cache.transitions(lattice_in.variances, model.parameters.alpha(), lattice_in.dt, model.time_grid);
    const PlainLatticeFit& fit = cache.fit(lattice_in.discount_factors);
    return checked(rolled_back_value(lattice, fit, std::span<const double>(lattice_in.grid.cashflows),
                                     lattice_in.grid.call_prices, spread, cache.workspace().rows));
  });
}

Dual TreeBasedEngine::value(const Setup& lattices, const CallableBondModel<Dual>& model,
                            const BondValuationInputs<Dual>& inputs, const Dual& spread) {
  return within_memory(model.time_grid, [&] {
    const LatticeInputs<Dual> lattice_in = lattice_inputs(model, inputs);
    const double alpha = model.parameters.alpha();
    const std::span<const Dual> cash(lattice_in.grid.cashflows);
    if (spread.directed() || any_directed(lattice_in.variances) || any_directed(lattice_in.discount_factors) ||
        any_directed(cash)) {
      // Forward directions need every operation on the numbers themselves, so the tape
      // grows with the lattice and is held to a smaller budget.
      check_tree_budget(values_of(lattice_in.variances), alpha, lattice_in.dt, model.time_grid,
                        kMaxRecordedTreeNodes);
      const HullWhiteTransitions<Dual> lattice =
          lattice_transitions<Dual>(lattice_in.variances, alpha, lattice_in.dt, kMaxTreeNodes);
      const Dual result =
          lattice_value(lattice, std::span<const Dual>(lattice_in.discount_factors), lattice_in.grid, spread);
      checked(result.value());
      return result;
    }
    const std::vector<double> variances = values_of(lattice_in.variances);
    const std::vector<double> discount_factors = values_of(lattice_in.discount_factors);
    const std::vector<double> plain_cash = values_of(cash);
    std::optional<TreeLatticeCache> unshared;
    TreeLatticeCache& cache = lattices ? *lattices : unshared.emplace();
    const PlainLattice& lattice = cache.transitions(variances, alpha, lattice_in.dt, model.time_grid);
    const PlainLatticeFit& fit = cache.fit(discount_factors);
    const LatticeGradient gradient =
        lattice_gradient(lattice, fit, variances, discount_factors, plain_cash, lattice_in.grid.call_prices,
                         spread.value(), cache.workspace(),
                         variances_reported(model, lattice_in.variances) ? VarianceWeights::Wanted
                                                                         : VarianceWeights::Unwanted);
    RecordedGradient recorded(checked(gradient.value));
    recorded.add(lattice_in.discount_factors, gradient.discount_factors);
    recorded.add(lattice_in.variances, gradient.variances);
    recorded.add(cash, gradient.cash);
    recorded.add(spread, gradient.spread);
    return recorded.record();
  });
}

}  // namespace corvane
