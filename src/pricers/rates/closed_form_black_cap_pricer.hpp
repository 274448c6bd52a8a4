// ClosedFormBlackCapPricer: a cap or floor valued as the sum of its caplets or floorlets,
// each under Black's formula or Bachelier's (ClosedFormBlackCapletsPricer), with
// sensitivities to its curves' pillars and its surface's nodes.
//
//   ClosedFormBlackCapPricer pricer(std::make_unique<SingleCurveCSADiscountPolicy>(context.csa_policy()));
//   EvaluationResults r = pricer.evaluate(cap_trade, requests, context);
#pragma once

#include "pricers/rates/closed_form_black_caplets_pricer.hpp"

namespace corvane {

class ClosedFormBlackCapPricer final : public ClosedFormBlackCapletsPricer<CapFloorTrade, BlackCapState> {
 public:
  using ClosedFormBlackCapletsPricer::ClosedFormBlackCapletsPricer;
};

}  // namespace corvane
