// DiscountPolicy: the rule that names the curve a leg or a product is discounted on. It
// answers with a market index; the curve is that index's discount-curve element in the
// pricer's market data. Pricers hold one as a boxed policy given before evaluation.
//
//   MarketIndex index = policy.accept(leg);  // e.g. SOFR for a USD leg under a SOFR CSA
#pragma once

#include <vector>

#include "instruments/discountable.hpp"
#include "indices/market_index.hpp"

namespace corvane {

class DiscountPolicy {
 public:
  virtual ~DiscountPolicy() = default;

  // The index of the curve that discounts `thing`; throws CvError when the policy has no
  // answer for it.
  virtual MarketIndex accept(const Discountable& thing) const = 0;
  // Every index the policy can answer with, for pricers that request all their possible
  // discount curves up front.
  virtual std::vector<MarketIndex> discount_indices() const = 0;

 protected:
  DiscountPolicy() = default;
  DiscountPolicy(const DiscountPolicy&) = default;
  DiscountPolicy(DiscountPolicy&&) = default;
  DiscountPolicy& operator=(const DiscountPolicy&) = default;
  DiscountPolicy& operator=(DiscountPolicy&&) = default;
};

}  // namespace corvane
