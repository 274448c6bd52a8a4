// FxEuropeanOptionPricer: values a European FX option with the Black formula on the FX
// forward F = S D_base / D_quote, both discount factors at expiry on the curves the
// discount policy names for the two currencies, K the strike's level, F for Atm and F + x
// for Relative(x), the volatility read from the pair's surface at K's key (or the inverse
// pair's at 1/K's; oriented_fx_vol_surface.hpp; a surface quoted in normal volatilities is
// refused), time to expiry from the evaluation date, whatever day the position was traded.
// The value is s N D_quote Black(F, sigma, K, t) in the quote currency, converted at the
// spot rate into the collateral currency where the quote currency is discounted on the
// collateral curve of another (collateral_conversion.hpp). Answers Value and
// Sensitivities; other kinds are passed over.
//
//   FxEuropeanOptionPricer pricer(std::make_unique<SingleCurveCSADiscountPolicy>(context.csa_policy()));
//   EvaluationResults r = pricer.evaluate(trade, {Request::Value, Request::Sensitivities}, context);
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "ad/scalar.hpp"
#include "context/market_data_request.hpp"
#include "discounting/discount_policy.hpp"
#include "instruments/fx/fx_european_option.hpp"
#include "pricers/closedform/valuation_inputs.hpp"
#include "pricers/dated_pricer_state.hpp"
#include "pricers/pricer.hpp"

namespace corvane {

class ADCurveElement;

class FxEuropeanOptionState final : public DatedPricerState {
 public:
  using DatedPricerState::DatedPricerState;

  // The AD value of the last successful valuation; empty before one.
  const std::optional<Dual>& price() const { return price_; }
  void set_price(Dual price) { price_ = price; }

  // The curves and the surface that valuation read, looked up once: the sweep reports
  // their pillars without asking the policy or the market data again.
  const ValuationInputs& inputs() const { return inputs_; }
  void set_inputs(ValuationInputs inputs) { inputs_ = std::move(inputs); }

 private:
  std::optional<Dual> price_;
  ValuationInputs inputs_;
};

class FxEuropeanOptionPricer final : public Pricer<FxEuropeanOptionTrade> {
 public:
  FxEuropeanOptionPricer() = default;
  explicit FxEuropeanOptionPricer(std::unique_ptr<DiscountPolicy> policy) : policy_(std::move(policy)) {}

  void set_discount_policy(std::unique_ptr<DiscountPolicy> policy) override { policy_ = std::move(policy); }

  // The discount curves of the two currencies (each index once; a currency the policy
  // refuses left out for the valuation to report), the option's surface, the spot rate
  // base to quote and the rate converting the quote currency into the collateral
  // currency where it needs converting; none without a policy.
  std::optional<MarketDataRequest> market_data_request(const FxEuropeanOptionTrade& trade) const;

  // InvalidValue "Discount policy required for FX option pricing", "time to expiry must be
  // positive" (expiry on or before the evaluation date), "strike must be positive" (both
  // before the surface is read, so an inverted surface is never asked for 1/0), "Invalid
  // Market Index for FXEuropeanOption", "Volatility surface for index {index} is quoted as
  // Normal volatilities; ..." (require_black_volatilities); the policy's, curves',
  // surface's and FX store's errors unchanged.
  double handle_value(const FxEuropeanOptionTrade& trade, FxEuropeanOptionState& state) const;
  // The same value on plain doubles, for a request list without sensitivities
  // (value_off_tape.hpp): the same errors in the same order, nothing recorded or kept.
  double handle_plain_value(const FxEuropeanOptionTrade& trade, FxEuropeanOptionState& state) const;
  // The base currency's curve pillars, the quote currency's (a curve both use counted
  // once), the surface's nodes, the stored FX rates the spot and the conversion derive
  // from; aggregated by label.
  SensitivityMap handle_sensitivities(const FxEuropeanOptionTrade& trade, FxEuropeanOptionState& state) const;

 protected:
  EvaluationResults evaluate_requests(const FxEuropeanOptionTrade& trade, std::span<const Request> requests,
                                      const MarketDataProvider& provider) const override;

 private:
  std::pair<MarketIndex, MarketIndex> discount_indices(const FxEuropeanOption& option) const;
  // The two discount curves and the time to expiry, checked before any curve is read.
  struct Setup {
    ADCurveElement& base_curve;
    ADCurveElement& quote_curve;
    std::optional<Currency> collateral;  // the currency the value is converted into, if any
    double time;
  };
  Setup setup(const FxEuropeanOptionTrade& trade, const FxEuropeanOptionState& state) const;
  // The valuation once over Scalar: `surface_read(VolatilitySurface&)` runs once the
  // surface is found and checked, before it is read (the Dual run puts it on the tape).
  template <Scalar T, class SurfaceRead>
  T price(const FxEuropeanOptionTrade& trade, const FxEuropeanOptionState& state, const Setup& setup,
          SurfaceRead&& surface_read) const;

  std::unique_ptr<DiscountPolicy> policy_;
};

}  // namespace corvane
