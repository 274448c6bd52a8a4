// ClosedFormBlackCapletPricer: one caplet or floorlet valued under Black's formula, or
// Bachelier's when its forward index's surface is quoted in normal volatilities, with
// sensitivities to the pillars of its discount and forward curves and to the nodes of
// that surface.
//
//   ClosedFormBlackCapletPricer pricer(std::make_unique<SingleCurveCSADiscountPolicy>(context.csa_policy()));
//   EvaluationResults r = pricer.evaluate(caplet_trade, requests, context);
//
// Time to expiry runs from the evaluation date to the accrual start; a PayShort position
// is worth minus the long one. The value is recorded on the calling thread's tape, emptied
// first, and recording is off again on every way out.
#pragma once

#include <memory>
#include <optional>
#include <span>

#include "context/market_data_request.hpp"
#include "discounting/discount_policy.hpp"
#include "instruments/rates/cap_floor.hpp"
#include "pricers/pricer.hpp"
#include "pricers/rates/black_caplet_valuation.hpp"

namespace corvane {

class ClosedFormBlackCapletPricer final : public Pricer<CapletFloorletTrade> {
 public:
  ClosedFormBlackCapletPricer() = default;
  explicit ClosedFormBlackCapletPricer(std::unique_ptr<DiscountPolicy> policy) : policy_(std::move(policy)) {}

  void set_discount_policy(std::unique_ptr<DiscountPolicy> policy) override { policy_ = std::move(policy); }

  // As the cap pricer's: the forward index's curve and surface, then each curve the
  // policy may discount on. Always a request.
  std::optional<MarketDataRequest> market_data_request(const CapletFloorletTrade& position) const;

  // The present value, recorded and kept in the state; errors as the cap pricer's.
  double handle_value(const CapletFloorletTrade& position, BlackCapletState& state) const;
  // Values first when the state holds no price; see black_caplet_sweep.
  SensitivityMap handle_sensitivities(const CapletFloorletTrade& position, BlackCapletState& state) const;

 protected:
  EvaluationResults evaluate_requests(const CapletFloorletTrade& position, std::span<const Request> requests,
                                      const MarketDataProvider& provider) const override;

 private:
  std::unique_ptr<DiscountPolicy> policy_;
};

}  // namespace corvane
