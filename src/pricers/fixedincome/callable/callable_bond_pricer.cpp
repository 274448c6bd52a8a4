/*
 * Values a bond along one of two routes, chosen by whether a callable model is present: plain
 * discounting without one, the engine with one. prepare makes the choice from the call schedule,
 * and the valuing methods and ad_model then test the optional it left instead of looking at the
 * schedule again. Requests enter through evaluate_requests, which passes the pricer itself to
 * evaluate_bond.
 */
#include "pricers/fixedincome/callable/callable_bond_pricer.hpp"

#include <string>
#include <utility>

#include "pricers/fixedincome/bond_analytics.hpp"
#include "pricers/fixedincome/callable/backward_fourier_evolution_bond_pricer.hpp"
#include "pricers/fixedincome/callable/tree_based_bond_pricer.hpp"
#include "results/standard_cashflows_table.hpp"
#include "utils/cv_error.hpp"

namespace corvane {

template <class Engine>
typename CallableBondPricer<Engine>::Prepared CallableBondPricer<Engine>::prepare(
    const SteppedCouponBondTrade& position, const MarketIndex& discount_index,
    const MarketDataProvider& provider) const {
  if (position.instrument().call_schedule().empty()) {
    // The empty braces leave `callable` absent, which is the mark that later selects discounting.
    return {provider.handle_request(
                contractual_market_request(position.instrument().leg(), discount_index, provider.evaluation_date())),
            {}};
  }
  const PricerConfiguration configuration = pricer_configuration(provider);
  const TimeGridConfiguration* time_grid = configuration.pricer.time_grid();
  // Stays empty both when the configuration has no time grid and when the engine does not accept
  // the implementation, so the two cases share one error. Past that check time_grid is known to be
  // non-null.
  std::optional<Setup> setup;
  if (time_grid != nullptr) setup = Engine::setup(configuration.pricer);
  if (!setup) {
    throw CvError::invalid_value(std::string(Engine::kPricerName) + " requires a " +
                                 std::string(Engine::kConfigurationName) + " context configuration, got " +
                                 configuration.pricer.debug_string());
  }
  PreparedCallableBond prepared = prepare_callable_bond(position, discount_index, provider, configuration, *time_grid);
  return {std::move(prepared.market_data), Model{std::move(prepared.model), std::move(*setup)}};
}

template <class Engine>
double CallableBondPricer<Engine>::value(const Model& model, const BondValuationInputs<double>& inputs,
                                         double spread) const {
  if (!model.callable) return discounted_value(inputs, spread);
  return Engine::value(model.setup, *model.callable, inputs, spread);
}

// Branches exactly as the plain overload does, so a price and its derivatives come from the same
// route for a given bond.
template <class Engine>
Dual CallableBondPricer<Engine>::value(const AdModel& model, const BondValuationInputs<Dual>& inputs,
                                       const Dual& spread) const {
  if (!model.callable) return discounted_value(inputs, spread);
  return Engine::value(model.setup, *model.callable, inputs, spread);
}

template <class Engine>
std::function<double(double)> CallableBondPricer<Engine>::spread_valuation(
    const Model& model, const BondValuationInputs<double>& inputs) const {
  // The requires test is settled at compile time and never evaluates its expression, so an absent
  // `callable` is not dereferenced by it. The run-time check on the next line is still needed for
  // bonds without calls.
  if constexpr (requires { Engine::spread_valuation(model.setup, *model.callable, inputs); }) {
    if (model.callable) return Engine::spread_valuation(model.setup, *model.callable, inputs);
  }
  // Captures the pricer as well as the model and inputs by reference, so the pricer too must
  // outlive the returned function.
  return [this, &model, &inputs](double spread) { return value(model, inputs, spread); };
}

template <class Engine>
typename CallableBondPricer<Engine>::AdModel CallableBondPricer<Engine>::ad_model(const Model& model,
                                                                                 const MarketData& market_data) const {
  if (!model.callable) return {std::nullopt, model.setup};
  // Only the parameters are rebuilt over Dual; the time grid and setup are copied, so both models
  // are valued with the same lattice settings.
  return {CallableBondModel<Dual>{model.callable->parameters.ad_parameters(hull_white_market(market_data)),
                                  model.callable->time_grid},
          model.setup};
}

// Reads the legs held in the state alone; the position is not consulted.
template <class Engine>
CashflowsTable CallableBondPricer<Engine>::handle_cashflows(const SteppedCouponBondTrade&, BondState& state) const {
  return standard_cashflows_table<Dual>(state.legs());
}

template <class Engine>
EvaluationResults CallableBondPricer<Engine>::evaluate_requests(const SteppedCouponBondTrade& position,
                                                                std::span<const Request> requests,
                                                                const MarketDataProvider& provider) const {
  return evaluate_bond(*this, position, requests, provider);
}

// The member definitions live in this source rather than the header, so an engine needs an
// explicit instantiation here to link.
template class CallableBondPricer<TreeBasedEngine>;
template class CallableBondPricer<BackwardFourierEngine>;

}  // namespace corvane
