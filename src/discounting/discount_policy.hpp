// DiscountPolicy: the rule that names the curve a leg or a product is discounted on. It
// answers with a market index; the curve is that index's discount-curve element in the
// pricer's market data. Pricers hold one as a boxed policy given before evaluation.
//
//   MarketIndex index = policy.accept(leg);  // e.g. SOFR for a USD leg under a SOFR CSA
//   if (std::optional<MarketIndex> index = policy.try_accept(leg)) request_curve(*index);
//
// A policy writes one hook, index_for, which says either the index or why it has none;
// accept and try_accept are the two ways of asking it, written here once.
#pragma once

#include <optional>
#include <variant>
#include <vector>

#include "indices/market_index.hpp"
#include "instruments/discountable.hpp"
#include "utils/cv_error.hpp"

namespace corvane {

class DiscountPolicy {
 public:
  virtual ~DiscountPolicy() = default;

  // The index of the curve that discounts `thing`; throws the policy's CvError when it has
  // no answer for it.
  MarketIndex accept(const Discountable& thing) const;
  // The same, or none where accept would throw: for a caller that leaves the refusal to be
  // reported later, such as a pricer stating its market data ahead of the valuation.
  std::optional<MarketIndex> try_accept(const Discountable& thing) const;
  // Every index the policy can answer with, for pricers that request all their possible
  // discount curves up front.
  virtual std::vector<MarketIndex> discount_indices() const = 0;
  // The curves a pricer asks for ahead of valuing `thing`: every index the policy can answer
  // with, then the one it discounts `thing` on where that is another. The policy lists only
  // its collateral index, yet discounts a product in another currency on that currency's
  // collateral curve (COLL:EUR/USD for a EUR cap under USD collateral), which unasked would
  // be missing from the answer even where the context builds it. A product the policy cannot
  // place adds nothing: the valuation asks again and reports the refusal.
  std::vector<MarketIndex> curves_for(const Discountable& thing) const;

 protected:
  DiscountPolicy() = default;
  DiscountPolicy(const DiscountPolicy&) = default;
  DiscountPolicy(DiscountPolicy&&) = default;
  DiscountPolicy& operator=(const DiscountPolicy&) = default;
  DiscountPolicy& operator=(DiscountPolicy&&) = default;

  // The index of the curve that discounts `thing`, or the error saying why the policy has
  // none. Refusing is an answer here, not an exception.
  virtual std::variant<MarketIndex, CvError> index_for(const Discountable& thing) const = 0;
};

}  // namespace corvane
