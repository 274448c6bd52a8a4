/*
 * Builds a stepped-coupon bond trade over Dual from plain terms, and values such a trade with one
 * of two callable-bond engines. The two steps are independent: the first only assembles and checks
 * the trade, the second takes a finished one and picks the engine from the context's pricer
 * configuration. The discount policy is moved along into the chosen pricer, so one policy object
 * serves one evaluation.
 */
#include "pricers/fixedincome/callable/stepped_coupon_bond_pricing.hpp"

#include <memory>
#include <utility>
#include <vector>

#include "ad/tape.hpp"
#include "ad/tape_scopes.hpp"
#include "pricers/fixedincome/bond_analytics.hpp"
#include "pricers/fixedincome/callable/backward_fourier_evolution_bond_pricer.hpp"
#include "pricers/fixedincome/callable/tree_based_bond_pricer.hpp"
#include "instruments/fixedincome/make_stepped_coupon_bond.hpp"
#include "utils/cv_error.hpp"

namespace corvane {
namespace {

// The pricer is a temporary that takes over the policy and lives until evaluate_bond returns its
// results.
EvaluationResults evaluate_on_fourier_engine(const SteppedCouponBondTrade& position, std::span<const Request> requests,
                                             const PricingContext& context, std::unique_ptr<DiscountPolicy> policy) {
  return evaluate_bond(BackwardFourierEvolutionBondPricer(std::move(policy)), position, requests, context);
}

}  // namespace

// The coupons are converted first, then the mandatory terms are set in one chain and the optional
// ones one by one, and build() checks the whole.
SteppedCouponBondTrade build_trade_dual(const SteppedCouponBondTerms& terms, const TradePositionTerms& position) {
  std::vector<CashflowType<Dual>> coupons;
  coupons.reserve(terms.coupons.size());
  for (const CashflowType<double>& coupon : terms.coupons) coupons.push_back(to_dual(coupon));
  // The position's notional wins over the bond's own: with 5,000,000 on the position and 1,000,000
  // in the terms, both the bond and the trade get 5,000,000.
  const std::optional<double> notional = position.notional ? position.notional : terms.notional;
  MakeSteppedCouponBond builder = MakeSteppedCouponBond()
                                      .with_units(terms.units)
                                      .with_payment_frequency(terms.payment_frequency)
                                      .with_coupon_day_counter(terms.coupon_day_counter)
                                      .with_coupons(std::move(coupons))
                                      .with_notional_percentages(terms.notional_percentages)
                                      .with_call_schedule(terms.call_schedule);
  // From here on a term is passed only when it was given, so the builder can tell an absent term
  // from a set one.
  if (terms.identifier) builder = builder.with_identifier(*terms.identifier);
  if (notional) builder = builder.with_notional(*notional);
  if (terms.start_date) builder = builder.with_start_date(*terms.start_date);
  if (terms.maturity_date) builder = builder.with_maturity_date(*terms.maturity_date);
  if (terms.currency) builder = builder.with_currency(*terms.currency);
  if (terms.calendar) builder = builder.with_calendar(*terms.calendar);
  if (terms.business_day_convention) builder = builder.with_business_day_convention(*terms.business_day_convention);
  if (terms.date_generation_rule) builder = builder.with_date_generation_rule(*terms.date_generation_rule);
  if (terms.end_of_month) builder = builder.with_end_of_month(*terms.end_of_month);
  if (terms.first_coupon_date) builder = builder.with_first_coupon_date(*terms.first_coupon_date);
  if (terms.next_to_last_coupon_date) builder = builder.with_next_to_last_coupon_date(*terms.next_to_last_coupon_date);
  if (terms.termination_date_convention) {
    builder = builder.with_termination_date_convention(*terms.termination_date_convention);
  }
  SteppedCouponBond bond = builder.build();
  // Must stay ahead of the return below, which dereferences the anchor; coming after build(), it
  // lets an error in the bond's terms surface first.
  if (!position.pricing_anchor) throw CvError::value_not_set("Bond pricing anchor");
  return SteppedCouponBondTrade(std::move(bond), *position.pricing_anchor, *notional, position.trade_date,
                                position.settlement_date, position.side, position.spread_day_counter);
}

EvaluationResults evaluate_stepped_coupon_bond(const SteppedCouponBondTrade& position,
                                               std::span<const Request> requests, const PricingContext& context,
                                               std::unique_ptr<DiscountPolicy> policy) {
  // The native road prices with recording off between valuations.
  const RecordingOff recording_off;
  const PricerConfiguration* configuration = context.pricer_configuration(InstrumentType::SteppedCouponBond);
  if (configuration == nullptr) throw CvError::not_found("SteppedCouponBond requires a pricer configuration");
  if (configuration->pricer.kind() == PricerKind::BackwardFourierEvolution) {
    // Returning here matters for ownership: the policy has been moved from, and the tree branch
    // below would move it a second time.
    return evaluate_on_fourier_engine(position, requests, context, std::move(policy));
  }
  // Any other implementation goes to the tree, which refuses it by name for a callable bond.
  return evaluate_bond(TreeBasedBondPricer(std::move(policy)), position, requests, context);
}

}  // namespace corvane
