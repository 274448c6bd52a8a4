// ClosedFormBlackCapletPricer: one caplet or floorlet valued under Black's formula or
// Bachelier's (ClosedFormBlackCapletsPricer over a strip of one), with sensitivities to its
// curves' pillars and its surface's nodes.
//
//   ClosedFormBlackCapletPricer pricer(std::make_unique<SingleCurveCSADiscountPolicy>(context.csa_policy()));
//   EvaluationResults r = pricer.evaluate(caplet_trade, requests, context);
#pragma once

#include "pricers/rates/closed_form_black_caplets_pricer.hpp"

namespace corvane {

class ClosedFormBlackCapletPricer final : public ClosedFormBlackCapletsPricer<CapletFloorletTrade, BlackCapletState> {
 public:
  using ClosedFormBlackCapletsPricer::ClosedFormBlackCapletsPricer;
};

}  // namespace corvane
