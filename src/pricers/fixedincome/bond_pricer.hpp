// BondPricer: the discounting engine of bond analytics, for fixed-rate bond positions. It
// asks for the market data of the bond's contractual cash flows and values the remaining
// cash flows on the discount curve with a continuously compounded spread on top:
//   value = Σ amount · P(pay) / P(t0) · exp(−s · τ(t0, pay)),
// τ measured by the spread day counter. Positions are priced with evaluate_bond.
//
//   EvaluationResults r = evaluate_bond(BondPricer(std::move(policy)), trade, requests, context);
#pragma once

#include <memory>
#include <span>
#include <variant>
#include <vector>

#include "ad/dual.hpp"
#include "context/market_data.hpp"
#include "context/market_data_provider.hpp"
#include "context/market_data_request.hpp"
#include "discounting/discount_policy.hpp"
#include "instruments/fixedincome/call_schedule_entry.hpp"
#include "instruments/fixedincome/fixed_rate_bond.hpp"
#include "pricers/fixedincome/bond_cashflows.hpp"
#include "pricers/fixedincome/bond_state.hpp"
#include "pricers/pricer.hpp"
#include "rates/interest_rates_term_structure.hpp"

namespace corvane {

class MarketDataProvider;

// What an engine values from, besides its model and the spread: over double in the plain
// phase (valued at settlement), over Dual in the AD phase (valued at the evaluation date).
// The curve is read once, when the inputs are made: each cash flow's discount factor
// relative to the valuation date and its spread year fraction, so that the many trial
// spreads of a solve only redo the spread factors.
template <Scalar T>
struct BondValuationInputs {
  const InterestRatesTermStructure<T>& curve;
  std::span<const ResolvedCashflow<T>> cashflows;
  const Leg<Dual>& leg;
  std::span<const CallScheduleEntry> call_schedule;
  double units;
  Date valuation_date;
  DayCounter day_counter;
  std::vector<T> relative_discount_factors;  // P(pay) / P(t0), one per cash flow
  std::vector<double> spread_times;          // τ(t0, pay) under day_counter
};

// Reads the curve for every cash flow; InvalidValue "Discount factor at valuation date must
// be positive" when P(t0) ≤ 0, and the curve's own errors.
template <Scalar T>
BondValuationInputs<T> make_valuation_inputs(const InterestRatesTermStructure<T>& curve,
                                             std::span<const ResolvedCashflow<T>> cashflows, const Leg<Dual>& leg,
                                             std::span<const CallScheduleEntry> call_schedule, double units,
                                             Date valuation_date, DayCounter day_counter);

// Σ (amount · P(pay)/P(t0)) · exp(−s τ) over the inputs' cash flows.
template <Scalar T>
T discounted_value(const BondValuationInputs<T>& inputs, const T& spread);

extern template BondValuationInputs<double> make_valuation_inputs(const InterestRatesTermStructure<double>&,
                                                                  std::span<const ResolvedCashflow<double>>,
                                                                  const Leg<Dual>&, std::span<const CallScheduleEntry>,
                                                                  double, Date, DayCounter);
extern template BondValuationInputs<Dual> make_valuation_inputs(const InterestRatesTermStructure<Dual>&,
                                                                std::span<const ResolvedCashflow<Dual>>,
                                                                const Leg<Dual>&, std::span<const CallScheduleEntry>,
                                                                double, Date, DayCounter);
extern template double discounted_value(const BondValuationInputs<double>&, const double&);
extern template Dual discounted_value(const BondValuationInputs<Dual>&, const Dual&);

// The market data of a bond's contractual cash flows: the discount curve of
// `discount_index`, the curve of every floating or capped coupon's index (each once), and
// the fixing on the accrual start of every such coupon that started before the evaluation
// date (each coupon's own, also when its index was asked for already).
MarketDataRequest contractual_market_request(const Leg<Dual>& leg, const MarketIndex& discount_index,
                                             Date evaluation_date);

class BondPricer final : public Pricer<FixedRateBondTrade<Dual>> {
 public:
  // The discounting engine has no model of its own.
  using Model = std::monostate;
  using AdModel = std::monostate;
  struct Prepared {
    MarketData market_data;
    Model model;
  };

  BondPricer() = default;
  explicit BondPricer(std::unique_ptr<DiscountPolicy> policy) : policy_(std::move(policy)) {}

  void set_discount_policy(std::unique_ptr<DiscountPolicy> policy) override { policy_ = std::move(policy); }
  // Null until one is set.
  const DiscountPolicy* discount_policy() const { return policy_.get(); }

  // The provider's answer to contractual_market_request; its errors pass through.
  Prepared prepare(const FixedRateBondTrade<Dual>& position, const MarketIndex& discount_index,
                   const MarketDataProvider& provider) const;
  double value(const Model&, const BondValuationInputs<double>& inputs, double spread) const {
    return discounted_value(inputs, spread);
  }
  Dual value(const AdModel&, const BondValuationInputs<Dual>& inputs, const Dual& spread) const {
    return discounted_value(inputs, spread);
  }
  AdModel ad_model(const Model&, const MarketData&) const { return {}; }

  // The standard cash-flow table of the state's one leg, every flow included (those paid
  // before settlement too), with the fixings the AD valuation resolved.
  CashflowsTable handle_cashflows(const FixedRateBondTrade<Dual>& position, BondState& state) const;

 protected:
  // evaluate_bond with this engine.
  EvaluationResults evaluate_requests(const FixedRateBondTrade<Dual>& position, std::span<const Request> requests,
                                      const MarketDataProvider& provider) const override;

 private:
  std::unique_ptr<DiscountPolicy> policy_;
};

}  // namespace corvane
