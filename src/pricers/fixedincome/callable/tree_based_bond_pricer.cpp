#include "pricers/fixedincome/callable/tree_based_bond_pricer.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "pricers/fixedincome/bond_analytics.hpp"
#include "pricers/fixedincome/callable/bond_event_grid.hpp"
#include "pricers/fixedincome/callable/hull_white_tree.hpp"
#include "rates/reclocked_curve.hpp"
#include "utils/spare_storage.hpp"
#include "results/standard_cashflows_table.hpp"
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

// Everything a lattice valuation sizes by its nodes, lent by the thread between
// evaluations (SpareStorage): a ten-year bond at the default grid needs some 20 MB.
struct LatticeStorage {
  HullWhiteTransitions<double> lattice;
  LatticeFit<double> fit;
  LatticeWorkspace workspace;
};

template <class V>
std::uint64_t capacity_bytes(const V& v) {
  return static_cast<std::uint64_t>(v.capacity()) * sizeof(typename V::value_type);
}

std::uint64_t capacity_bytes(const LatticeStorage& s) {
  const HullWhiteTransitions<double>& l = s.lattice;
  const LatticeFit<double>& f = s.fit;
  const LatticeWorkspace& w = s.workspace;
  return capacity_bytes(l.spacings) + capacity_bytes(l.first_node) + capacity_bytes(l.offset) +
         capacity_bytes(l.transitions) + capacity_bytes(l.reached) + capacity_bytes(f.drifts) +
         capacity_bytes(f.sums) + capacity_bytes(f.state_prices) + capacity_bytes(f.node_discounts) +
         capacity_bytes(w.values) + capacity_bytes(w.value_weights) + capacity_bytes(w.continuation_weights) +
         capacity_bytes(w.state_weights);
}

using SpareLattice = SpareStorage<LatticeStorage>;

}  // namespace

// The last lattice and fit built in one evaluation, with the inputs they were built from.
// Their storage is the thread's spare, taken at the first build and given back when the
// evaluation ends.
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

  const HullWhiteTransitions<double>& transitions(std::span<const double> variances, double alpha, double dt,
                                                  const TimeGridConfiguration& time_grid) {
    if (!lattice_built_ || alpha != alpha_ || dt != dt_ || !std::ranges::equal(variances, variances_)) {
      lattice_built_ = false;
      fit_built_ = false;
      check_node_budget(variances, alpha, dt, time_grid);
      lattice_transitions_into<double>(variances, alpha, dt, kMaxTreeNodes, storage().lattice);
      variances_.assign(variances.begin(), variances.end());
      alpha_ = alpha;
      dt_ = dt;
      lattice_built_ = true;
    }
    return storage_->lattice;
  }

  // Of the lattice last returned by transitions().
  const LatticeFit<double>& fit(std::span<const double> discount_factors) {
    if (!fit_built_ || !std::ranges::equal(discount_factors, discount_factors_)) {
      fit_built_ = false;
      fit_lattice_into<double>(storage_->lattice, discount_factors, storage_->fit);
      discount_factors_.assign(discount_factors.begin(), discount_factors.end());
      fit_built_ = true;
    }
    return storage_->fit;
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

  std::vector<double> variances_;
  double alpha_ = 0.0;
  double dt_ = 0.0;
  bool lattice_built_ = false;
  std::vector<double> discount_factors_;
  bool fit_built_ = false;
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

std::vector<double> values_of(std::span<const Dual> numbers) {
  std::vector<double> values;
  values.reserve(numbers.size());
  for (const Dual& x : numbers) values.push_back(x.value());
  return values;
}

bool any_directed(std::span<const Dual> numbers) {
  for (const Dual& x : numbers) {
    if (x.directed()) return true;
  }
  return false;
}

double checked(double value) {
  if (!std::isfinite(value)) throw CvError::invalid_value("Hull-White tree value is not finite");
  return value;
}

// `value` as a Dual whose derivative to each input is its gradient entry: the constant
// value plus g (x - x.value()) for each input, which adds exactly zero to the value and
// records one node per input.
class GradientRecorder {
 public:
  explicit GradientRecorder(double value) : result_(Dual::constant(value)) {}
  void add(std::span<const Dual> inputs, std::span<const double> gradient) {
    for (std::size_t k = 0; k < inputs.size(); ++k) add(inputs[k], gradient[k]);
  }
  void add(const Dual& input, double gradient) {
    if (gradient != 0.0 && input.has_node()) result_ = result_ + (input - input.value()) * gradient;
  }
  Dual result() const { return result_; }

 private:
  Dual result_;
};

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

TreeBasedBondPricer::Prepared TreeBasedBondPricer::prepare(const SteppedCouponBondTrade& position,
                                                           const MarketIndex& discount_index,
                                                           const MarketDataProvider& provider) const {
  if (position.instrument().call_schedule().empty()) {
    return {provider.handle_request(
                contractual_market_request(position.instrument().leg(), discount_index, provider.evaluation_date())),
            {}};
  }
  const PricerConfiguration configuration = pricer_configuration(provider);
  const TimeGridConfiguration* time_grid = configuration.pricer.time_grid();
  if (configuration.pricer.kind() != PricerKind::TreeBased || time_grid == nullptr) {
    throw CvError::invalid_value("TreeBasedBondPricer requires a TreeBased context configuration, got " +
                                 configuration.pricer.debug_string());
  }
  PreparedCallableBond prepared = prepare_callable_bond(position, discount_index, provider, configuration, *time_grid);
  return {std::move(prepared.market_data),
          Model{std::move(prepared.model), std::make_shared<TreeLatticeCache>()}};
}

double TreeBasedBondPricer::value(const Model& model, const BondValuationInputs<double>& inputs,
                                  double spread) const {
  if (!model.callable) return discounted_value(inputs, spread);
  return within_memory(model.callable->time_grid, [&] {
    const LatticeInputs<double> lattice_in = lattice_inputs(*model.callable, inputs);
    std::optional<TreeLatticeCache> unshared;
    TreeLatticeCache& cache = model.lattices ? *model.lattices : unshared.emplace();
    const HullWhiteTransitions<double>& lattice = cache.transitions(
        lattice_in.variances, model.callable->parameters.alpha(), lattice_in.dt, model.callable->time_grid);
    const LatticeFit<double>& fit = cache.fit(lattice_in.discount_factors);
    std::vector<double>& values = cache.workspace().values;
    roll_back_into(lattice, fit, std::span<const double>(lattice_in.grid.cashflows), lattice_in.grid.call_prices,
                   spread, values);
    return checked(values.front());
  });
}

Dual TreeBasedBondPricer::value(const AdModel& model, const BondValuationInputs<Dual>& inputs,
                                const Dual& spread) const {
  if (!model.callable) return discounted_value(inputs, spread);
  return within_memory(model.callable->time_grid, [&] {
    const LatticeInputs<Dual> lattice_in = lattice_inputs(*model.callable, inputs);
    const double alpha = model.callable->parameters.alpha();
    const std::span<const Dual> cash(lattice_in.grid.cashflows);
    if (spread.directed() || any_directed(lattice_in.variances) || any_directed(lattice_in.discount_factors) ||
        any_directed(cash)) {
      // Forward directions need every operation on the numbers themselves, so the tape
      // grows with the lattice and is held to a smaller budget.
      check_tree_budget(values_of(lattice_in.variances), alpha, lattice_in.dt, model.callable->time_grid,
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
    TreeLatticeCache& cache = model.lattices ? *model.lattices : unshared.emplace();
    const HullWhiteTransitions<double>& lattice =
        cache.transitions(variances, alpha, lattice_in.dt, model.callable->time_grid);
    const LatticeFit<double>& fit = cache.fit(discount_factors);
    const LatticeGradient gradient = lattice_gradient(lattice, fit, variances, discount_factors, plain_cash,
                                                      lattice_in.grid.call_prices, spread.value(), cache.workspace());
    GradientRecorder recorder(checked(gradient.value));
    recorder.add(lattice_in.discount_factors, gradient.discount_factors);
    recorder.add(lattice_in.variances, gradient.variances);
    recorder.add(cash, gradient.cash);
    recorder.add(spread, gradient.spread);
    return recorder.result();
  });
}

TreeBasedBondPricer::AdModel TreeBasedBondPricer::ad_model(const Model& model, const MarketData& market_data) const {
  if (!model.callable) return {};
  return {CallableBondModel<Dual>{model.callable->parameters.ad_parameters(hull_white_market(market_data)),
                                  model.callable->time_grid},
          model.lattices};
}

CashflowsTable TreeBasedBondPricer::handle_cashflows(const SteppedCouponBondTrade&, BondState& state) const {
  return standard_cashflows_table<Dual>(state.legs());
}

EvaluationResults TreeBasedBondPricer::evaluate_requests(const SteppedCouponBondTrade& position,
                                                         std::span<const Request> requests,
                                                         const MarketDataProvider& provider) const {
  return evaluate_bond(*this, position, requests, provider);
}

}  // namespace corvane
