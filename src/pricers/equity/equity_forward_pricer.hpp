// EquityForwardPricer: values an equity forward by cost of carry. The forward price is
// F = S Q / P_c at delivery, with the spot S the equity index's fixing on the evaluation
// date, Q the dividend curve's factor (1 without a dividend curve) and P_c the factor of
// the carry curve: the discount curve stored under the equity index itself where the
// context has one, else the curve that discounts the forward, so that the forward is the
// one an equity option on the index carries and a call less a put at one strike and expiry
// is worth the forward. The value is s N (F - K) P_d, discounted on the curve the discount
// policy names (the equity index's own without a policy). Answers Value, Sensitivities and
// FairRate (S Q / P_c, plain); the other kinds it passes over, as every closed-form pricer
// does, so a book asking each trade for its cash flows gets none here rather than an error.
//
//   EquityForwardPricer pricer(std::make_unique<SingleCurveCSADiscountPolicy>(context.csa_policy()));
//   EvaluationResults r = pricer.evaluate(trade, {Request::Value, Request::FairRate}, context);
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "ad/scalar.hpp"
#include "context/market_data_request.hpp"
#include "discounting/discount_policy.hpp"
#include "instruments/equity/equity_forward.hpp"
#include "pricers/closedform/valuation_inputs.hpp"
#include "pricers/pricer.hpp"
#include "pricers/pricer_state.hpp"
#include "time/date.hpp"
#include "utils/cv_error.hpp"

namespace corvane {

class ADCurveElement;

class EquityForwardState final : public PricerState {
 public:
  EquityForwardState(MarketData market_data, Date evaluation_date)
      : PricerState(std::move(market_data)), evaluation_date_(evaluation_date) {}

  Date evaluation_date() const { return evaluation_date_; }
  // The AD value and the spot leaf of the last valuation; empty before one.
  const std::optional<Dual>& price() const { return price_; }
  const std::optional<Dual>& spot() const { return spot_; }
  void set_price(Dual price) { price_ = price; }
  void set_spot(Dual spot) { spot_ = spot; }
  // The curves (and surface) that valuation read, looked up once: the sweep reports their
  // pillars without asking the policy or the market data again.
  const ValuationInputs& inputs() const { return inputs_; }
  void set_inputs(ValuationInputs inputs) { inputs_ = std::move(inputs); }

 private:
  ValuationInputs inputs_;
  Date evaluation_date_;
  std::optional<Dual> price_;
  std::optional<Dual> spot_;
};

class EquityForwardPricer final : public Pricer<EquityForwardTrade> {
 public:
  EquityForwardPricer() = default;
  explicit EquityForwardPricer(std::unique_ptr<DiscountPolicy> policy) : policy_(std::move(policy)) {}

  void set_discount_policy(std::unique_ptr<DiscountPolicy> policy) override { policy_ = std::move(policy); }

  // InvalidValue "Equity forward requires a finite strike and finite non-negative
  // notional", "Strike must be finite and positive, got {}" (for a forward made without
  // MakeEquityForward), "Equity forward delivery precedes the evaluation date" (delivery on
  // it passes); checked before any market data is asked for.
  void validate_position(const EquityForwardTrade& trade, Date evaluation_date) const;
  // The forward's currency for its equity, which the answer refuses before anything else
  // where the market quotes the equity in others only (EquityCurrencyRequest), the equity
  // index's discount curve (optional when the policy names another index), its optional
  // dividend curve, the discount index's curve, and the spot: the fixing on the evaluation
  // date, whatever the trade date. None when the policy refuses the forward.
  std::optional<MarketDataRequest> market_data_request(const EquityForwardTrade& trade, Date evaluation_date) const;

  // NotFound "Fixing for index {} on date {} not found." for a missing spot; the policy's
  // and the curves' errors unchanged (a missing dividend curve is none).
  double handle_value(const EquityForwardTrade& trade, EquityForwardState& state) const;
  // The same value on plain doubles, for a request list without sensitivities
  // (value_off_tape.hpp): the same errors in the same order, nothing recorded or kept.
  double handle_plain_value(const EquityForwardTrade& trade, EquityForwardState& state) const;
  // The spot under the index's display text ("EQ:{name}"), then the pillars of the carry
  // curve (when it is not the discount curve), the discount curve's and the dividend
  // curve's; aggregated by label.
  SensitivityMap handle_sensitivities(const EquityForwardTrade& trade, EquityForwardState& state) const;
  // S Q / P_c on plain numbers; strike, notional and side play no part.
  double handle_fair_rate(const EquityForwardTrade& trade, EquityForwardState& state) const;

 protected:
  // InvalidValue "Missing market data request" when the policy refuses the forward.
  EvaluationResults evaluate_requests(const EquityForwardTrade& trade, std::span<const Request> requests,
                                      const MarketDataProvider& provider) const override;

 private:
  MarketIndex discount_index(const EquityForward& forward) const;
  // The spot fixing and the curves a valuation reads, looked up before it records.
  struct Curves {
    ADCurveElement& carry;  // the discount curve itself where the context has none under the equity index
    ADCurveElement& discount;
    ADCurveElement* dividend;
    double fixing;
  };
  Curves curves(const EquityForwardTrade& trade, const EquityForwardState& state) const;
  // discount_factor (F - K) N s over Scalar, from `spot`.
  template <Scalar T>
  T price(const EquityForwardTrade& trade, const Curves& curves, const T& spot) const;

  std::unique_ptr<DiscountPolicy> policy_;
};

}  // namespace corvane
