// CdsPricer: a single-name credit default swap valued from a discount curve and the
// survival curve of its credit name, with sensitivities to the pillars of both and its
// par spread. Both legs run over the premium schedule: the premium accrues each period on
// the mid-point of the survival probabilities at its ends, and protection pays one minus
// recovery at the period's end on the probability of default within it.
//
//   CdsPricer pricer(std::make_unique<SingleCurveCSADiscountPolicy>(context.csa_policy()));
//   EvaluationResults r = pricer.evaluate(cds_trade, {Request::Value, Request::FairRate}, context);
//
// The value is (protection - spread x annuity) x notional, signed by the side (a
// protection buyer holds PayShort). Value and the par spread each record on the calling
// thread's tape, emptied first, and recording is off again on every way out.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "ad/dual.hpp"
#include "context/market_data_request.hpp"
#include "discounting/discount_policy.hpp"
#include "instruments/credit/credit_default_swap.hpp"
#include "pricers/pricer.hpp"
#include "pricers/pricer_state.hpp"

namespace corvane {

class CdsState final : public PricerState {
 public:
  using PricerState::PricerState;
  // The AD value of the last successful Value; empty before one and after a FairRate.
  const std::optional<Dual>& price() const { return price_; }
  void set_price(Dual price) { price_ = price; }
  void clear_price() { price_.reset(); }

 private:
  std::optional<Dual> price_;
};

// The risky annuity (premium leg per unit of spread and notional) and the protection leg
// (per unit of notional).
struct CdsLegs {
  Dual annuity;
  Dual protection;
};

class CdsPricer final : public Pricer<CdsTrade> {
 public:
  CdsPricer() = default;
  explicit CdsPricer(std::unique_ptr<DiscountPolicy> policy) : policy_(std::move(policy)) {}

  void set_discount_policy(std::unique_ptr<DiscountPolicy> policy) override { policy_ = std::move(policy); }

  // The curve of the CDS's own discount index (asked for even when the policy discounts
  // on another), the credit curve, then each curve the policy may discount on. A policy
  // answer outside its discount_indices is not asked for, so valuing then fails with
  // NotFound "Curve for index {index}".
  std::optional<MarketDataRequest> market_data_request(const CdsTrade& position) const;

  // Both legs, on the tape as it stands. Periods ending on or before the discount curve's
  // reference date are skipped; the one running over it accrues in full. The policy's
  // errors; NotFound "Curve for index {}", "Credit curve for index {}"; the schedule
  // builder's and the curves' errors.
  CdsLegs legs(const CdsTrade& position, const PricerState& state) const;

  double handle_value(const CdsTrade& position, CdsState& state) const;
  // Values first when the state holds no price. d(value)/d(pillar) for the discount
  // curve's pillars and the credit curve's, one entry per label; the credit curve carries
  // the quotes of the curve it was stripped over too, so a discount quote's entry sums
  // both roads, as re-bootstrapping both curves would.
  SensitivityMap handle_sensitivities(const CdsTrade& position, CdsState& state) const;
  // Protection over annuity, whatever the notional and side; clears the state's price.
  // InvalidValue "CDS risky annuity is zero; cannot compute par spread" below 1e-16.
  double handle_fair_rate(const CdsTrade& position, CdsState& state) const;

 protected:
  EvaluationResults evaluate_requests(const CdsTrade& position, std::span<const Request> requests,
                                      const MarketDataProvider& provider) const override;

 private:
  MarketIndex discount_index(const CreditDefaultSwap& cds) const;

  std::unique_ptr<DiscountPolicy> policy_;
};

}  // namespace corvane
