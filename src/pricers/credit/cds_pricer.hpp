// CdsPricer: a single-name credit default swap valued from a discount curve and the
// survival curve of its credit name, with sensitivities to the pillars of both and its
// par spread. Both legs run over the premium schedule: the premium accrues each period on
// the mid-point of the survival probabilities at its ends, and protection pays one minus
// recovery at the period's end on the probability of default within it.
//
//   CdsPricer pricer;
//   EvaluationResults r = pricer.evaluate(cds_trade, {Request::Value, Request::FairRate}, context);
//
// A CDS is discounted on its own discount_index, the curve its terms name: a discount policy
// has nothing to choose. Its credit curve was stripped on a discount curve of its own (the
// configuration's discount_index), and the hazard rates solved there hold whatever curve
// the CDS is discounted on; a CDS on its credit curve's quote discounted on that same curve
// is worth nothing at the quoted spread, and on another, the difference the two curves make
// to its legs.
//
// The value is (protection - spread x annuity) x notional, signed by the side (a
// protection buyer holds PayShort). Value records on the calling thread's tape, emptied
// first, and the par spread takes its legs; a par spread asked for alone records its own.
// Recording is off again on every way out.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "ad/dual.hpp"
#include "context/market_data_request.hpp"
#include "discounting/discount_policy.hpp"
#include "instruments/credit/credit_default_swap.hpp"
#include "pricers/closedform/valuation_inputs.hpp"
#include "pricers/pricer.hpp"
#include "pricers/pricer_state.hpp"

namespace corvane {

class ADCurveElement;

// The risky annuity (premium leg per unit of spread and notional) and the protection leg
// (per unit of notional).
struct CdsLegs {
  Dual annuity;
  Dual protection;
};

class CdsState final : public PricerState {
 public:
  using PricerState::PricerState;
  // The AD value of the last successful Value, with the legs it was made of and the curves
  // they read; empty before one and after a FairRate that had to value the legs again.
  const std::optional<Dual>& price() const { return price_; }
  const std::optional<CdsLegs>& legs() const { return legs_; }
  const ValuationInputs& curves() const { return curves_; }
  void set_price(Dual price, CdsLegs legs, ValuationInputs curves) {
    price_ = price;
    legs_ = legs;
    curves_ = std::move(curves);
  }
  // The legs of a Value made off the tape, without a price: nothing to sweep from.
  void set_plain_legs(CdsLegs legs) {
    price_.reset();
    legs_ = legs;
  }
  void clear_price() {
    price_.reset();
    legs_.reset();
  }

 private:
  std::optional<Dual> price_;
  std::optional<CdsLegs> legs_;
  ValuationInputs curves_;
};

class CdsPricer final : public Pricer<CdsTrade> {
 public:
  // The CDS's own discount index decides: a policy given is not read.
  void set_discount_policy(std::unique_ptr<DiscountPolicy>) override {}

  // The curve of the CDS's own discount index, then its credit curve. A context without
  // one of them answers NotFound "Discount curve not found for index {index}" or "Credit
  // curve not found for index {index}".
  std::optional<MarketDataRequest> market_data_request(const CdsTrade& position) const;

  // Both legs, on the tape as it stands. Periods ending on or before the discount curve's
  // reference date are skipped; the one running over it accrues in full. NotFound "Curve
  // for index {}", "Credit curve for index {}"; a credit curve of another currency than
  // the CDS's: InvalidValue "credit_index CREDIT:ACME is a USD credit curve, but currency is
  // EUR, and corvane makes no quanto adjustment to value EUR protection on a USD credit
  // curve; write the credit_index of a EUR credit curve, or currency USD"; the schedule
  // builder's and the curves' errors.
  CdsLegs legs(const CdsTrade& position, const PricerState& state) const;

  double handle_value(const CdsTrade& position, CdsState& state) const;
  // The same value on plain doubles, for a request list without sensitivities
  // (value_off_tape.hpp): the same errors in the same order, nothing recorded; the state
  // keeps the legs, as plain constants, for a FairRate asked with it.
  double handle_plain_value(const CdsTrade& position, CdsState& state) const;
  // Values first when the state holds no price. d(value)/d(pillar) for the discount
  // curve's pillars and the credit curve's, one entry per label; the credit curve carries
  // the quotes of the curve it was stripped over too, so a discount quote's entry sums
  // both roads, as re-bootstrapping both curves would.
  SensitivityMap handle_sensitivities(const CdsTrade& position, CdsState& state) const;
  // Protection over annuity, whatever the notional and side, from the legs of the state's
  // price when it holds one; else the legs are valued again, which clears the price.
  // InvalidValue "CDS risky annuity is zero; cannot compute par spread" below 1e-16.
  double handle_fair_rate(const CdsTrade& position, CdsState& state) const;

 protected:
  EvaluationResults evaluate_requests(const CdsTrade& position, std::span<const Request> requests,
                                      const MarketDataProvider& provider) const override;

 private:
  // Both legs over the two curves, on the tape as it stands.
  CdsLegs legs(const CreditDefaultSwap& cds, const ADCurveElement& discount_curve,
               const ADCurveElement& survival_curve) const;
  struct Curves {
    ADCurveElement& discount;
    ADCurveElement& survival;
  };
  // The curve of the CDS's discount index and its credit curve, each looked up once.
  Curves curves(const CreditDefaultSwap& cds, const PricerState& state) const;
  // Records both legs on the tape, emptied first, with only their two curves on it.
  CdsLegs recorded_legs(const CreditDefaultSwap& cds, const Curves& curves, ValuationInputs& inputs) const;
};

}  // namespace corvane
