#include "pricers/fixedincome/callable/backward_fourier_evolution_bond_pricer.hpp"

#include <cstdint>
#include <vector>

#include "pricers/fixedincome/bond_analytics.hpp"
#include "pricers/fixedincome/callable/backward_fourier_value.hpp"
#include "pricers/fixedincome/callable/bond_event_grid.hpp"
#include "rates/reclocked_curve.hpp"
#include "results/standard_cashflows_table.hpp"
#include "utils/cv_error.hpp"

namespace corvane {
namespace {

constexpr std::uint64_t kIndexLimit = std::uint64_t{1} << 32;

template <Scalar T, class M>
T fourier_value(const M& model, const BondValuationInputs<T>& inputs, const T& spread) {
  const CallableBondModel<T>& callable = *model.callable;
  const BondEventGrid<T> grid = bond_event_grid<T>(inputs.leg, inputs.call_schedule, inputs.cashflows, inputs.units,
                                                   inputs.valuation_date, callable.time_grid);
  model.fourier_grid.validate();
  const std::uint64_t n = grid.steps;
  if (n >= kIndexLimit) throw CvError::invalid_value("Fourier time-step count exceeds u32");
  check_fourier_budget(n, model.fourier_grid.points, false);
  const double dt = grid.maturity / static_cast<double>(n);
  const std::vector<T> variances =
      transition_variances<T>(callable.parameters.sigma_schedule(), n, callable.parameters.alpha(), dt);
  // The grid's times are on the model's clock: the curve is read on it.
  const ReclockedCurve<T> curve(inputs.curve, callable.time_grid.day_counter);
  std::vector<T> discount_factors;
  discount_factors.reserve(n);
  for (std::uint64_t k = 0; k < n; ++k) {
    if (k + 1 >= kIndexLimit) throw CvError::invalid_value("Fourier time index exceeds u32");
    T p = curve.discount_factor_from_time(static_cast<double>(k + 1) * dt);
    // Written so that NaN fails too: its logarithm would pass into every shift.
    if (!(value(p) > 0.0)) {
      throw CvError::invalid_value("Backward Fourier evolution requires positive discount factors");
    }
    discount_factors.push_back(std::move(p));
  }
  const FourierEvolutionInputs<T> evolution{grid.cashflows,
                                            grid.call_prices,
                                            variances,
                                            discount_factors,
                                            dt,
                                            callable.parameters.alpha(),
                                            model.fourier_grid.points,
                                            model.fourier_grid.standard_deviations};
  return backward_fourier_value(evolution, spread);
}

}  // namespace

BackwardFourierEvolutionBondPricer::Prepared BackwardFourierEvolutionBondPricer::prepare(
    const SteppedCouponBondTrade& position, const MarketIndex& discount_index,
    const MarketDataProvider& provider) const {
  if (position.instrument().call_schedule().empty()) {
    return {provider.handle_request(
                contractual_market_request(position.instrument().leg(), discount_index, provider.evaluation_date())),
            {}};
  }
  const PricerConfiguration configuration = pricer_configuration(provider);
  const TimeGridConfiguration* time_grid = configuration.pricer.time_grid();
  const FourierGridConfiguration* fourier_grid = configuration.pricer.fourier_grid();
  if (configuration.pricer.kind() != PricerKind::BackwardFourierEvolution || time_grid == nullptr ||
      fourier_grid == nullptr) {
    throw CvError::invalid_value(
        "BackwardFourierEvolutionBondPricer requires a BackwardFourierEvolution context configuration, got " +
        configuration.pricer.debug_string());
  }
  PreparedCallableBond prepared = prepare_callable_bond(position, discount_index, provider, configuration, *time_grid);
  return {std::move(prepared.market_data), Model{std::move(prepared.model), *fourier_grid}};
}

double BackwardFourierEvolutionBondPricer::value(const Model& model, const BondValuationInputs<double>& inputs,
                                                 double spread) const {
  if (!model.callable) return discounted_value(inputs, spread);
  return fourier_value<double>(model, inputs, spread);
}

Dual BackwardFourierEvolutionBondPricer::value(const AdModel& model, const BondValuationInputs<Dual>& inputs,
                                               const Dual& spread) const {
  if (!model.callable) return discounted_value(inputs, spread);
  return fourier_value<Dual>(model, inputs, spread);
}

BackwardFourierEvolutionBondPricer::AdModel BackwardFourierEvolutionBondPricer::ad_model(
    const Model& model, const MarketData& market_data) const {
  if (!model.callable) return {std::nullopt, model.fourier_grid};
  return {CallableBondModel<Dual>{model.callable->parameters.ad_parameters(hull_white_market(market_data)),
                                  model.callable->time_grid},
          model.fourier_grid};
}

CashflowsTable BackwardFourierEvolutionBondPricer::handle_cashflows(const SteppedCouponBondTrade&,
                                                                    BondState& state) const {
  return standard_cashflows_table<Dual>(state.legs());
}

EvaluationResults BackwardFourierEvolutionBondPricer::evaluate_requests(const SteppedCouponBondTrade& position,
                                                                        std::span<const Request> requests,
                                                                        const MarketDataProvider& provider) const {
  return evaluate_bond(*this, position, requests, provider);
}

}  // namespace corvane
