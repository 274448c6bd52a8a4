#include "pricers/fixedincome/bond_analytics.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "ad/tape.hpp"
#include "math/solvers/widening_root.hpp"
#include "pricers/fixedincome/bond_yield.hpp"
#include "pricers/fixedincome/callable/backward_fourier_evolution_bond_pricer.hpp"
#include "pricers/fixedincome/callable/tree_based_bond_pricer.hpp"
#include "rates/ad_curve_element.hpp"
#include "rates/plain_curve.hpp"
#include "utils/cv_error.hpp"
#include "ad/tape_scopes.hpp"

namespace corvane {
namespace {


bool contains(std::span<const Request> requests, Request kind) {
  return std::find(requests.begin(), requests.end(), kind) != requests.end();
}

bool is_price_anchor(BondPricingAnchorKind kind) {
  return kind == BondPricingAnchorKind::CleanPrice || kind == BondPricingAnchorKind::DirtyPrice;
}

// The anchor and the requests against the call schedule, and the anchor itself.
void check_anchor_and_requests(const BondPricingAnchor& anchor, bool callable, std::span<const Request> requests) {
  anchor.validate();
  if (callable && anchor.kind() == BondPricingAnchorKind::ZSpread) {
    throw CvError::invalid_value("An issuer-call bond must be anchored by clean price, dirty price, or OAS");
  }
  if (!callable && anchor.kind() == BondPricingAnchorKind::OAS) {
    throw CvError::invalid_value("OAS requires a bond with an issuer call schedule");
  }
  if (!callable && contains(requests, Request::OAS)) {
    throw CvError::invalid_value("OAS is not defined for a bond without an issuer call schedule");
  }
  if (callable && contains(requests, Request::ZSpread)) {
    throw CvError::invalid_value("Use OAS rather than ZSpread for an issuer-call bond");
  }
}

// The spread at which the engine's plain value equals `target`, from the bracket
// [-0.05, 0.05] widened down to -10, and the value there, which the solve has already
// made. An engine that can prepare what does not depend on the spread once is asked to.
struct SpreadRoot {
  double spread;
  double value;
};

template <class Engine>
SpreadRoot bracketed_root(const Engine& engine, const typename Engine::Model& model,
                          const BondValuationInputs<double>& inputs, double target) {
  std::function<double(double)> value_at;
  if constexpr (requires { engine.spread_valuation(model, inputs); }) {
    value_at = engine.spread_valuation(model, inputs);
  } else {
    value_at = [&](double spread) { return engine.value(model, inputs, spread); };
  }
  // The root is always a spread tried, mostly the last one or the one before.
  std::vector<SpreadRoot> tried;
  const double spread = widening_root(
      [&](double s) {
        const double v = value_at(s);
        tried.push_back({s, v});
        return v - target;
      },
      {-0.05, 0.05, -10.0}, "bond root");
  for (auto it = tried.rbegin(); it != tried.rend(); ++it) {
    if (std::bit_cast<std::uint64_t>(it->spread) == std::bit_cast<std::uint64_t>(spread)) return {spread, it->value};
  }
  return {spread, value_at(spread)};
}

// Records the AD value of the position at the evaluation date on the calling thread's tape
// and leaves it, the spread leaf and the resolved leg in the state; returns the signed
// value. ValueNotSet "Bond market data", NotFound "Bond discount curve".
template <class Engine, class Position>
double build_ad_value(const Engine& engine, const Position& position, BondState& state,
                      const typename Engine::Model& model) {
  ValuationRecording recording;
  // The curves' discount factors become the leaves; their dependence on the quotes is
  // applied after the sweep (add_pillar_sensitivities), the same derivatives without a node
  // per bootstrap step.
  state.put_factors_on_tape();
  if (!state.market_data()) throw CvError::value_not_set("Bond market data");
  const MarketData& market_data = *state.market_data();
  for (const VolatilityCubeElement* cube : sorted_elements(market_data.constructed_elements.volatility_cubes)) {
    cube->cube_mut().put_pillars_on_tape();
  }
  const typename Engine::AdModel ad_model = engine.ad_model(model, market_data);
  const Dual spread(state.spread());
  Leg<Dual> leg = resolve_leg(position.instrument().leg(), market_data, state.evaluation_date());
  const std::vector<ResolvedCashflow<Dual>> cashflows = remaining_cashflows(leg, state.settlement_date());
  const DiscountCurveElement* curve = market_data.constructed_elements.discount_curve(state.discount_index());
  if (curve == nullptr) throw CvError::not_found("Bond discount curve");
  const BondValuationInputs<Dual> inputs =
      make_valuation_inputs<Dual>(curve->curve(), cashflows, leg, bond_call_schedule(position), position.units(),
                                  state.evaluation_date(), state.day_counter());
  Dual value = engine.value(ad_model, inputs, spread);
  if (position.side() == Side::PayShort) value = -value;
  const double signed_value = value.value();
  state.set_ad_valuation(value, spread, std::move(leg));
  return signed_value;
}

// Sensitivities sweep the AD valuation's tape and the cash-flow table lists the fixings it
// resolved; every other answer is the plain valuation's.
bool reads_ad_valuation(std::span<const Request> requests) {
  return contains(requests, Request::Sensitivities) || contains(requests, Request::Cashflows);
}

// The signed value at the evaluation date in plain numbers, off the tape: the same
// arithmetic as the AD valuation's value. At settlement on the evaluation date that is the
// plain valuation already made at settlement.
template <class Engine, class Position>
double plain_price(const Engine& engine, const Position& position, const typename Engine::Model& model,
                   const BondValuationInputs<double>& at_settlement, double value_at_settlement,
                   Date evaluation_date, double spread) {
  double value = value_at_settlement;
  if (at_settlement.valuation_date != evaluation_date) {
    const BondValuationInputs<double> inputs = make_valuation_inputs<double>(
        at_settlement.curve, at_settlement.cashflows, at_settlement.leg, at_settlement.call_schedule,
        at_settlement.units, evaluation_date, at_settlement.day_counter);
    value = engine.value(model, inputs, spread);
  }
  return position.side() == Side::PayShort ? -value : value;
}

// A curve's sensitivities after the sweep, with its labels; a curve without labels adds none.
void add_curve_sensitivities(const ADCurveElement& curve, std::vector<std::string>& keys, std::vector<double>& values) {
  const std::vector<std::string>* labels = curve.pillar_label_list();
  if (labels == nullptr) return;
  const std::size_t before = values.size();
  curve.add_pillar_sensitivities(values);
  const std::size_t added = std::min(values.size() - before, labels->size());
  keys.insert(keys.end(), labels->begin(), labels->begin() + static_cast<std::ptrdiff_t>(added));
  values.resize(before + added);
}

// The adjoints of a surface's or cube's pillars, each of which must be on the tape.
void add_pillar_adjoints(const Pillars& object, std::vector<std::string>& keys, std::vector<double>& values) {
  const auto pillars = object.pillars();
  if (!pillars) return;
  for (const auto& [label, pillar] : *pillars) {
    if (!pillar.has_node()) throw CvError::node_not_indexed();
    keys.push_back(label);
    values.push_back(v_part(pillar.adjoint()));
  }
}

}  // namespace

SensitivityMap sensitivities(const BondState& state) {
  if (!state.ad_value()) throw CvError::value_not_set("Bond PV");
  const Dual& value = *state.ad_value();
  if (!value.has_node()) throw CvError::node_not_indexed();
  value.backward_to_mark();
  if (!state.market_data()) throw CvError::value_not_set("Bond market data");
  const ConstructedElementStore& elements = state.market_data()->constructed_elements;
  std::vector<std::string> keys;
  std::vector<double> values;
  for (const DiscountCurveElement* curve : sorted_elements(elements.discount_curves)) {
    add_curve_sensitivities(curve->curve(), keys, values);
  }
  for (const VolatilitySurfaceElement* surface : sorted_elements(elements.volatility_surfaces)) {
    add_pillar_adjoints(surface->surface(), keys, values);
  }
  for (const VolatilityCubeElement* cube : sorted_elements(elements.volatility_cubes)) {
    add_pillar_adjoints(cube->cube(), keys, values);
  }
  if (!state.ad_spread()) throw CvError::value_not_set("Bond spread risk factor");
  if (!state.ad_spread()->has_node()) throw CvError::node_not_indexed();
  keys.push_back(state.spread_label());
  values.push_back(v_part(state.ad_spread()->adjoint()));
  return SensitivityMap().with_instrument_keys(std::move(keys)).with_values(std::move(values)).aggregate();
}

template <class Engine, BondTerms Position>
  requires BondPricingEngine<Engine, Position>
EvaluationResults evaluate_bond(const Engine& engine, const Position& position, std::span<const Request> requests,
                                const MarketDataProvider& provider) {
  // The plain phase records nothing, whatever the caller left switched on.
  const RecordingOff recording_off;
  const BondPricingAnchor& anchor = position.pricing_anchor();
  const std::span<const CallScheduleEntry> call_schedule = bond_call_schedule(position);
  const bool callable = !call_schedule.empty();
  check_anchor_and_requests(anchor, callable, requests);

  const Date evaluation_date = provider.evaluation_date();
  const Date settlement = position.settlement_date().value_or(evaluation_date);
  if (settlement < evaluation_date) {
    throw CvError::invalid_value("Bond settlement date cannot precede the evaluation date");
  }
  if (callable && settlement != evaluation_date) {
    throw CvError::invalid_value("Callable-bond lattice settlement must equal the context evaluation date");
  }
  const DiscountPolicy* policy = engine.discount_policy();
  if (policy == nullptr) throw CvError::value_not_set("Bond discount policy");
  const Leg<Dual>& contract_leg = position.instrument().leg();
  const MarketIndex discount_index = policy->accept(contract_leg);

  typename Engine::Prepared prepared = engine.prepare(position, discount_index, provider);
  const DiscountCurveElement* curve = prepared.market_data.constructed_elements.discount_curve(discount_index);
  if (curve == nullptr) throw CvError::not_found("Discount curve not found for index " + discount_index.to_string());
  const DayCounter day_counter = position.spread_day_counter().value_or(curve->curve().day_counter());

  const Leg<Dual> leg = resolve_leg(contract_leg, prepared.market_data, evaluation_date);
  const std::vector<ResolvedCashflow<double>> cashflows = plain_cashflows(remaining_cashflows(leg, settlement));
  const PlainCurve plain_curve(curve->curve());
  const BondValuationInputs<double> inputs = make_valuation_inputs<double>(
      plain_curve, cashflows, leg, call_schedule, position.units(), settlement, day_counter);
  const double outstanding = outstanding_principal(leg, settlement);
  const std::optional<double> dirty_price =
      quoted_dirty_price(anchor, leg, settlement, position.units(), outstanding);
  std::optional<SpreadRoot> root;
  if (is_price_anchor(anchor.kind())) {
    root = bracketed_root(engine, prepared.model, inputs, outstanding * *dirty_price / position.units());
  }
  const double spread = root ? root->spread : anchor.value();
  // The plain value at settlement serves the yield and the price without the AD valuation;
  // with it, and at settlement on the evaluation date, that valuation gives the price.
  const bool wants_yield =
      contains(requests, Request::YieldToMaturity) || contains(requests, Request::ModifiedDuration);
  std::optional<double> plain_value;
  if (root) {
    plain_value = root->value;
  } else if (wants_yield || !reads_ad_valuation(requests) || settlement != evaluation_date) {
    plain_value = engine.value(prepared.model, inputs, spread);
  }
  std::optional<RateDefinition> yield_definition;
  if (wants_yield) yield_definition = position.yield_rate_definition();

  BondState state(std::move(prepared.market_data), contract_leg,
                  position.identifier() + (callable ? ".OAS" : ".ZSpread"), discount_index, spread, evaluation_date,
                  settlement, day_counter);
  const double price =
      reads_ad_valuation(requests)
          ? build_ad_value(engine, position, state, prepared.model)
          : plain_price(engine, position, prepared.model, inputs, *plain_value, evaluation_date, spread);
  std::optional<double> yield;
  if (yield_definition) yield = solve_yield(cashflows, settlement, *yield_definition, *plain_value);

  EvaluationResults results(position.identifier(), evaluation_date);
  for (const Request request : requests) {
    switch (request) {
      case Request::Value:
        results.price = price;
        break;
      case Request::YieldToMaturity:
        results.yield_to_maturity = yield;
        break;
      case Request::ModifiedDuration: {
        const YieldPrice at_yield = yield_price_and_derivative(cashflows, settlement, *yield_definition, *yield);
        if (std::fabs(at_yield.price) < 0x1p-52) {
          throw CvError::invalid_value("Cannot compute duration for a zero bond price");
        }
        results.modified_duration = -at_yield.derivative / at_yield.price;
        break;
      }
      case Request::ZSpread:
        results.z_spread = spread;
        break;
      case Request::OAS:
        results.oas = spread;
        break;
      case Request::Sensitivities:
        // A second sweep would add into the adjoints of the first: the first map stands.
        if (!results.sensitivities) results.sensitivities = sensitivities(state);
        break;
      case Request::Cashflows:
        results.cashflows = engine.handle_cashflows(position, state);
        break;
      case Request::FairRate:
        break;
    }
  }
  results.require_finite();
  return results;
}

template EvaluationResults evaluate_bond(const BondPricer&, const FixedRateBondTrade<Dual>&, std::span<const Request>,
                                         const MarketDataProvider&);
template EvaluationResults evaluate_bond(const TreeBasedBondPricer&, const SteppedCouponBondTrade&,
                                         std::span<const Request>, const MarketDataProvider&);
template EvaluationResults evaluate_bond(const BackwardFourierEvolutionBondPricer&, const SteppedCouponBondTrade&,
                                         std::span<const Request>, const MarketDataProvider&);

}  // namespace corvane
