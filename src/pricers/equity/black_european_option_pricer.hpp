// BlackEuropeanOptionPricer: values a European equity option with the Black formula on the
// forward F = S Q / P as of the evaluation date: the spot S is the equity index's fixing on
// the evaluation date and time to expiry runs from it, whatever day the position was
// traded; P is the expiry factor of the curve the discount policy names (the equity
// index's own without a policy) and Q the dividend curve's (1 without one). The value is
// s N P Black(F, sigma, K, t), with s = +1 long and -1 short, K the strike's level, F for
// Atm and F + x for Relative(x), and sigma from the equity index's surface at K's key
// (strike_on_smile.hpp: K itself on a surface keyed by strike, K - F on one keyed by offset
// from the forward); a surface quoted in normal volatilities is refused. Answers Value and
// Sensitivities; other kinds are passed over.
//
//   BlackEuropeanOptionPricer pricer(std::make_unique<SingleCurveCSADiscountPolicy>(context.csa_policy()));
//   EvaluationResults r = pricer.evaluate(trade, {Request::Value}, context);
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "ad/scalar.hpp"
#include "context/market_data_request.hpp"
#include "discounting/discount_policy.hpp"
#include "instruments/equity/equity_european_option.hpp"
#include "pricers/closedform/valuation_inputs.hpp"
#include "pricers/dated_pricer_state.hpp"
#include "pricers/pricer.hpp"
#include "time/date.hpp"

namespace corvane {

class ADCurveElement;

class EquityOptionState final : public DatedPricerState {
 public:
  using DatedPricerState::DatedPricerState;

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
  std::optional<Dual> price_;
  std::optional<Dual> spot_;
};

class BlackEuropeanOptionPricer final : public Pricer<EquityEuropeanOptionTrade> {
 public:
  BlackEuropeanOptionPricer() = default;
  explicit BlackEuropeanOptionPricer(std::unique_ptr<DiscountPolicy> policy) : policy_(std::move(policy)) {}

  void set_discount_policy(std::unique_ptr<DiscountPolicy> policy) override { policy_ = std::move(policy); }

  // The option's currency for its equity, which the answer refuses before anything else
  // where the market quotes the equity in others only (EquityCurrencyRequest), the discount
  // index's curve, the equity index's dividend curve when the context has one and its
  // surface, and the spot fixing on the evaluation date. None when the policy refuses the
  // option.
  std::optional<MarketDataRequest> market_data_request(const EquityEuropeanOptionTrade& trade,
                                                       Date evaluation_date) const;

  // InvalidValue "time to expiry must be positive" (expiry on or before the evaluation
  // date), "strike must be positive" (before the surface is read), "Volatility surface for
  // index {index} is quoted as Normal volatilities; ..." (require_black_volatilities);
  // NotFound for a missing spot fixing; the policy's, curves' and surface's errors
  // unchanged.
  double handle_value(const EquityEuropeanOptionTrade& trade, EquityOptionState& state) const;
  // The same value on plain doubles, for a request list without sensitivities
  // (value_off_tape.hpp): the same errors in the same order, nothing recorded or kept.
  double handle_plain_value(const EquityEuropeanOptionTrade& trade, EquityOptionState& state) const;
  // The spot under "EQ:{name}", the surface's nodes, the discount curve's pillars and the
  // dividend curve's; aggregated by label.
  SensitivityMap handle_sensitivities(const EquityEuropeanOptionTrade& trade, EquityOptionState& state) const;

 protected:
  EvaluationResults evaluate_requests(const EquityEuropeanOptionTrade& trade, std::span<const Request> requests,
                                      const MarketDataProvider& provider) const override;

 private:
  MarketIndex discount_index(const EquityEuropeanOption& option) const;
  // What is read before the valuation records: the time to expiry (checked first), the
  // spot fixing, the discount curve and the dividend curve when the answer holds one.
  struct Setup {
    ADCurveElement& discount_curve;
    ADCurveElement* dividend_curve;
    double fixing;
    double time;
  };
  Setup setup(const EquityEuropeanOptionTrade& trade, const EquityOptionState& state) const;
  // The valuation once over Scalar from `spot`: `surface_read(VolatilitySurface&)` runs once
  // the surface is found and checked, before it is read (the Dual run puts it on the tape).
  template <Scalar T, class SurfaceRead>
  T price(const EquityEuropeanOptionTrade& trade, const EquityOptionState& state, const Setup& setup, const T& spot,
          SurfaceRead&& surface_read) const;

  std::unique_ptr<DiscountPolicy> policy_;
};

}  // namespace corvane
