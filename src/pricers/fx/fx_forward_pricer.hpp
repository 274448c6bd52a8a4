// FxForwardPricer: values a deliverable or non-deliverable FX forward from the spot rate and
// the discount curves its discount policy names for the two currencies: the outright
// forward F = X DF_base / DF_quote at delivery, and the value in the quote currency
// s N (F - K) DF_quote at the contract rate K: the outright price when the forward gives
// one, else the evaluation date's spot plus the forward points, for a forward dealt on the
// evaluation date (for one dealt on another day the spot its points were added to is not
// known, and the pricer asks for the outright price). Where the quote currency is
// discounted on the collateral curve of another currency, the value is converted into that
// collateral currency at the spot rate (collateral_conversion.hpp). Answers Value, FairRate
// (F, in quote units per base unit) and Sensitivities; other kinds are passed over.
//
//   FxForwardPricer pricer(std::make_unique<SingleCurveCSADiscountPolicy>(context.csa_policy()));
//   EvaluationResults r = pricer.evaluate(trade, requests, context);
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "ad/dual.hpp"
#include "context/market_data_request.hpp"
#include "discounting/discount_policy.hpp"
#include "instruments/fx/fx_forward.hpp"
#include "pricers/closedform/valuation_inputs.hpp"
#include "pricers/dated_pricer_state.hpp"
#include "pricers/pricer.hpp"

namespace corvane {

class ADCurveElement;

class FxForwardState final : public DatedPricerState {
 public:
  using DatedPricerState::DatedPricerState;

  // The AD value of the last successful valuation; empty before one.
  const std::optional<Dual>& value() const { return value_; }
  void set_value(Dual value) { value_ = value; }

  // The curves that valuation read, looked up once: the sweep reports their pillars
  // without asking the policy or the market data again.
  const ValuationInputs& curves() const { return curves_; }
  void set_curves(ValuationInputs curves) { curves_ = std::move(curves); }

 private:
  std::optional<Dual> value_;
  ValuationInputs curves_;
};

class FxForwardPricer final : public Pricer<FxForwardTrade> {
 public:
  FxForwardPricer() = default;
  explicit FxForwardPricer(std::unique_ptr<DiscountPolicy> policy) : policy_(std::move(policy)) {}

  void set_discount_policy(std::unique_ptr<DiscountPolicy> policy) override { policy_ = std::move(policy); }

  // The discount curves of the two currencies (each index once, a currency the policy
  // refuses left out for the valuation to report), the spot rate base to quote and the rate
  // converting the quote currency into the collateral currency where it needs converting;
  // none without a policy.
  std::optional<MarketDataRequest> market_data_request(const FxForwardTrade& trade) const;

  // Records the valuation on the calling thread's tape and keeps the AD value in the state.
  // InvalidValue, in this order: "FX forward {id} has neither a forward price nor forward
  // points", "FX forward {id} is given by forward points alone and was traded on {date},
  // not on the evaluation date {date}: ...", "Discount policy required for FX forward
  // pricing"; then the policy's, the curves' and the FX store's errors unchanged, and for
  // points that make a contract rate not above zero "FX forward {id} is given by forward
  // points {points}, which on the {pair} spot {spot} make a contract rate that is not
  // positive: ...".
  double handle_value(const FxForwardTrade& trade, FxForwardState& state) const;
  // The same value on plain doubles, for a request list without sensitivities
  // (value_off_tape.hpp): the same errors in the same order, nothing recorded or kept.
  double handle_plain_value(const FxForwardTrade& trade, FxForwardState& state) const;
  // F on plain numbers; records nothing.
  double handle_fair_rate(const FxForwardTrade& trade, FxForwardState& state) const;
  // d(value)/d(input): the pillars of the base currency's curve, then the quote
  // currency's (a curve both use counted once), then the stored FX rates the spot and the
  // conversion derive from; aggregated by label.
  SensitivityMap handle_sensitivities(const FxForwardTrade& trade, FxForwardState& state) const;

 protected:
  EvaluationResults evaluate_requests(const FxForwardTrade& trade, std::span<const Request> requests,
                                      const MarketDataProvider& provider) const override;

 private:
  // The discount indices of the base and the quote currency.
  std::pair<MarketIndex, MarketIndex> discount_indices(const FxForward& forward) const;
  // S D_base / D_quote at delivery on the given curves.
  Dual outright_forward(const FxForward& forward, const ADCurveElement& base_curve, const ADCurveElement& quote_curve,
                        const FxForwardState& state) const;

  std::unique_ptr<DiscountPolicy> policy_;
};

}  // namespace corvane
