// Bond analytics: the one evaluation of a bond position, written once over its engine
// (how the bond is valued at a spread) and its position (what is held): the anchor turned
// into a spread (a price anchor solved for the spread that reproduces its dirty price),
// a plain valuation at settlement for the yield, one AD valuation at the evaluation date
// for the reported price and the sensitivities, and the answers to Value,
// YieldToMaturity, ModifiedDuration, ZSpread, OAS, Sensitivities and Cashflows. The AD
// valuation is made only when Sensitivities or Cashflows is asked for; otherwise the
// price is the same arithmetic in plain numbers, the same bits, and the tape is not
// touched. No valuation is made twice: the solve's value at its root is the plain
// valuation, and the plain valuation is skipped where the AD valuation gives the price
// and no yield is asked for.
//
//   EvaluationResults r = evaluate_bond(BondPricer(std::move(policy)), trade, requests, context);
//
// Tape protocol on the calling thread: the plain phase runs with recording off; the AD
// valuation starts recording (which empties the tape), sets the mark, puts the market
// inputs and the spread on the tape, values and stops recording on every way out, a
// failure included. Sensitivities sweep once from the AD value to the mark; a repeated
// Sensitivities request gets the same map. Nothing rewinds the tape on return.
#pragma once

#include <concepts>
#include <span>
#include <string>

#include "ad/dual.hpp"
#include "context/market_data_provider.hpp"
#include "instruments/fixedincome/call_schedule_entry.hpp"
#include "pricers/fixedincome/bond_pricer.hpp"
#include "pricers/fixedincome/bond_state.hpp"
#include "results/evaluation_results.hpp"
#include "results/request.hpp"
#include "results/sensitivity_map.hpp"

namespace corvane {

// A bond position bond analytics can value: its identifier, the convention its yield is
// quoted in (which may refuse), and the position's terms.
template <class P>
concept BondTerms = requires(const P& position) {
  { position.identifier() } -> std::convertible_to<std::string>;
  { position.yield_rate_definition() } -> std::same_as<RateDefinition>;
  { position.instrument().leg() } -> std::same_as<const Leg<Dual>&>;
  { position.pricing_anchor() } -> std::same_as<const BondPricingAnchor&>;
  { position.units() } -> std::same_as<double>;
  position.settlement_date();
  position.side();
  position.spread_day_counter();
};

// The issuer call schedule of a position: empty for a bond without calls.
template <BondTerms P>
std::span<const CallScheduleEntry> bond_call_schedule(const P& position) {
  if constexpr (requires { position.instrument().call_schedule(); }) {
    return position.instrument().call_schedule();
  } else {
    return {};
  }
}

// A bond engine: its discount policy, the market data and model it prepares for a
// position, its value at a spread over plain numbers and over Dual, and its model over
// Dual for the AD valuation.
template <class E, class P>
concept BondPricingEngine = BondTerms<P> && requires(const E& engine, const P& position, const MarketIndex& index,
                                                     const MarketDataProvider& provider,
                                                     const typename E::Prepared& prepared,
                                                     const typename E::AdModel& ad_model,
                                                     const BondValuationInputs<double>& plain,
                                                     const BondValuationInputs<Dual>& inputs, BondState& state) {
  { engine.discount_policy() } -> std::same_as<const DiscountPolicy*>;
  { engine.prepare(position, index, provider) } -> std::same_as<typename E::Prepared>;
  { engine.value(prepared.model, plain, 0.0) } -> std::same_as<double>;
  { engine.value(ad_model, inputs, Dual()) } -> std::same_as<Dual>;
  { engine.ad_model(prepared.model, prepared.market_data) } -> std::same_as<typename E::AdModel>;
  { engine.handle_cashflows(position, state) } -> std::same_as<CashflowsTable>;
};

// The evaluation above. Errors, in the order of the checks: the anchor's validation;
// InvalidValue "An issuer-call bond must be anchored by clean price, dirty price, or OAS",
// "OAS requires a bond with an issuer call schedule", "OAS is not defined for a bond
// without an issuer call schedule", "Use OAS rather than ZSpread for an issuer-call
// bond", "Bond settlement date cannot precede the evaluation date", "Callable-bond
// lattice settlement must equal the context evaluation date"; ValueNotSet "Bond discount
// policy"; NotFound "Discount curve not found for index {index}"; widening_root's Solver
// errors (on the "bond root") for the spread; InvalidValue "Cannot compute duration for a zero bond price";
// not_finite for a result that is NaN or infinite; and the errors of the routines called,
// unchanged.
template <class Engine, BondTerms Position>
  requires BondPricingEngine<Engine, Position>
EvaluationResults evaluate_bond(const Engine& engine, const Position& position, std::span<const Request> requests,
                                const MarketDataProvider& provider);

extern template EvaluationResults evaluate_bond(const BondPricer&, const FixedRateBondTrade<Dual>&,
                                                std::span<const Request>, const MarketDataProvider&);

// The sensitivities of the state's AD value after one backward sweep to the mark: every
// discount curve's pillars, then every volatility surface's and cube's, each kind in the
// order of its index's display text, then the spread under the state's label; aggregated.
// ValueNotSet "Bond PV", "Bond market data", "Bond spread risk factor"; NodeNotIndexed for
// a value, surface or cube pillar or spread without a tape node.
SensitivityMap sensitivities(const BondState& state);

}  // namespace corvane
