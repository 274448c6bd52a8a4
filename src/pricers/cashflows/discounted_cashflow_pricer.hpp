// DiscountedCashflowPricer: prices products whose value is the discounted sum of their cash
// flows (swaps, basis swaps, fixed-float and float-float cross-currency swaps, fixed-rate
// deposits, floating-rate notes), with sensitivities to every curve pillar and FX rate it
// used, the fair rate and the cash-flow table.
//
//   EvaluationResults r = evaluate_discounted_cashflows(trade, requests, context, std::move(csa_policy));
//
// The entry point evaluate_discounted_cashflows is what the Python pricing context calls
// on its native road. Tape protocol on the calling thread, one evaluation:
//  - The entry point first turns recording off, as the native road does.
//  - The valuation runs once when Value, Sensitivities or Cashflows is requested. With
//    Sensitivities it starts recording, which empties the thread's tape, sets the mark at
//    its start, makes the pillars of the answered market data fresh leaves, records the
//    valuation and stops recording, also when it fails midway: a failed valuation leaves
//    the thread not recording and the tape holding what was recorded up to the failure.
//    Without Sensitivities it runs with recording off and leaves the tape as it was.
//  - Sensitivities sweep back once from the recorded total to the mark; a repeated
//    Sensitivities request is answered with the same map, never by a second sweep.
//  - The fair rate computes with plain values and records nothing.
//  - Every result is checked finite once all are answered, with recording already off, so
//    a refused result leaves the tape as a failed valuation does.
//  - Nothing rewinds the tape on return: the nodes stay until the next valuation on the
//    thread empties it, so the tape never grows from one evaluation to the next.
// The position must have been built with recording off, as the native road does: its
// numbers are then constants, which survive the tape being emptied.
// The valuation stores a fixing into every floating coupon of the position (a FairRate
// request replaces them with its own projections); they stay there after the call.
#pragma once

#include <memory>
#include <span>

#include "ad/dual.hpp"
#include "discounting/discount_policy.hpp"
#include "results/evaluation_results.hpp"
#include "context/market_data_provider.hpp"
#include "context/market_data_request.hpp"
#include "pricers/pricer.hpp"
#include "results/request.hpp"
#include "instruments/fixedincome/fixed_rate_deposit.hpp"
#include "instruments/fixedincome/floating_rate_note.hpp"
#include "instruments/rates/basis_swap.hpp"
#include "instruments/rates/fix_float_cross_currency_swap.hpp"
#include "instruments/rates/float_float_cross_currency_swap.hpp"
#include "instruments/rates/swap.hpp"
#include "pricers/cashflows/dcf_state.hpp"

namespace corvane {

template <class Position>
class DiscountedCashflowPricer final : public Pricer<Position> {
 public:
  DiscountedCashflowPricer() = default;
  explicit DiscountedCashflowPricer(std::unique_ptr<DiscountPolicy> policy) : policy_(std::move(policy)) {}

  // The discount curve of every forward and discount index of the legs and of the
  // policy's answer for each leg (policy failures are left for the valuation to report),
  // an FX rate into the collateral currency for every leg the policy discounts on a
  // Collateral curve, and the fixings the coupons need at `evaluation_date`: past term
  // fixings, and the overnight fixings up to that date (the one on it optional, as it
  // may not be published yet).
  MarketDataRequest market_data_request(const Position& position, Date evaluation_date) const;

  void set_discount_policy(std::unique_ptr<DiscountPolicy> policy) override { policy_ = std::move(policy); }

  // The plain present value; the AD total is left in the state. InvalidValue "Leg {id} is
  // not linear. DiscountedCashflowPricer only supports linear payoffs" before anything is
  // recorded; otherwise the valuation's and the market data's own errors.
  double handle_value(const Position& position, DCFState& state) const;
  // d(value)/d(pillar) under each pillar's label, curves first, then the FX rates when a
  // leg was converted from a Collateral curve; one entry per label, sorted by label.
  SensitivityMap handle_sensitivities(const Position& position, DCFState& state) const;
  // Floating value over fixed annuity, both discounted on the policy's curves (on the
  // curve of the first leg's forward index without a policy), every floating coupon
  // projected on that reference curve. InvalidValue "At least one leg must be floating
  // to get a fair rate"; "Cannot compute par rate: annuity is zero (no fixed coupons
  // found)"; not_finite "Annuity of the fair rate" or "Floating value of the fair rate"
  // when either sum overflows, since a quotient of infinities is no rate (a finite value
  // over an infinite annuity would pass as 0).
  double handle_fair_rate(const Position& position, DCFState& state) const;

 protected:
  // Asks the provider once, values once when Value, Sensitivities or Cashflows is
  // requested, then answers Sensitivities, Cashflows and FairRate in list order; the bond
  // kinds are passed over. The first failure is thrown unchanged.
  EvaluationResults evaluate_requests(const Position& position, std::span<const Request> requests,
                                      const MarketDataProvider& provider) const override;

 private:
  // The plain present value with recording off, for evaluations that sweep nothing: no
  // pillar goes on the tape and the state keeps no AD total. Same errors as handle_value.
  double value_without_tape(const DCFState& state) const;

  std::unique_ptr<DiscountPolicy> policy_;
};

extern template class DiscountedCashflowPricer<SwapTrade<Dual>>;
extern template class DiscountedCashflowPricer<BasisSwapTrade<Dual>>;
extern template class DiscountedCashflowPricer<FixFloatCrossCurrencySwapTrade<Dual>>;
extern template class DiscountedCashflowPricer<FloatFloatCrossCurrencySwapTrade<Dual>>;
extern template class DiscountedCashflowPricer<FixedRateDepositTrade<Dual>>;
extern template class DiscountedCashflowPricer<FloatingRateNoteTrade<Dual>>;

// One evaluation of `position` against `provider` with `policy` (null: no policy), under
// the tape protocol above.
template <class Position>
EvaluationResults evaluate_discounted_cashflows(const Position& position, std::span<const Request> requests,
                                                const MarketDataProvider& provider,
                                                std::unique_ptr<DiscountPolicy> policy);

extern template EvaluationResults evaluate_discounted_cashflows(const SwapTrade<Dual>&, std::span<const Request>,
                                                                const MarketDataProvider&,
                                                                std::unique_ptr<DiscountPolicy>);
extern template EvaluationResults evaluate_discounted_cashflows(const BasisSwapTrade<Dual>&,
                                                                std::span<const Request>, const MarketDataProvider&,
                                                                std::unique_ptr<DiscountPolicy>);
extern template EvaluationResults evaluate_discounted_cashflows(const FixFloatCrossCurrencySwapTrade<Dual>&,
                                                                std::span<const Request>, const MarketDataProvider&,
                                                                std::unique_ptr<DiscountPolicy>);
extern template EvaluationResults evaluate_discounted_cashflows(const FloatFloatCrossCurrencySwapTrade<Dual>&,
                                                                std::span<const Request>, const MarketDataProvider&,
                                                                std::unique_ptr<DiscountPolicy>);
extern template EvaluationResults evaluate_discounted_cashflows(const FixedRateDepositTrade<Dual>&,
                                                                std::span<const Request>, const MarketDataProvider&,
                                                                std::unique_ptr<DiscountPolicy>);
extern template EvaluationResults evaluate_discounted_cashflows(const FloatingRateNoteTrade<Dual>&,
                                                                std::span<const Request>, const MarketDataProvider&,
                                                                std::unique_ptr<DiscountPolicy>);

}  // namespace corvane
