/*
 * Turns product terms, or a position built from them earlier, into evaluation results by choosing
 * the pricer and discount policy at compile time from the NativeProduct traits. Terms come in as a
 * variant: a visit finds the product, its position is built and the position is then evaluated. A
 * position already built enters one step later, found by its index in the variant, and both roads
 * meet in evaluate_position. Policies and pricers are made afresh for each valuation, so nothing
 * here is shared between calls except a built position that the caller chooses to keep.
 */
#include "pricers/native_pricing.hpp"

#include <concepts>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "ad/tape_scopes.hpp"
#include "discounting/single_curve_csa_discount_policy.hpp"
#include "pricers/cashflows/discounted_cashflow_pricer.hpp"
#include "pricers/credit/cds_pricer.hpp"
#include "pricers/equity/black_european_option_pricer.hpp"
#include "pricers/equity/equity_forward_pricer.hpp"
#include "pricers/fixedincome/bond_analytics.hpp"
#include "pricers/fixedincome/callable/stepped_coupon_bond_pricing.hpp"
#include "pricers/fx/fx_european_option_pricer.hpp"
#include "pricers/fx/fx_forward_pricer.hpp"
#include "pricers/rates/closed_form_black_cap_pricer.hpp"
#include "pricers/rates/closed_form_black_caplet_pricer.hpp"
#include "pricers/rates/closed_form_hull_white_swaption_pricer.hpp"
#include "pricers/rates/rate_futures_pricer.hpp"
#include "utils/cv_error.hpp"
#include "utils/internal_fault.hpp"

namespace corvane {

// A stepped-coupon bond is valued on the lattice engine its SteppedCouponBond pricer
// configuration names, looked up when it is valued.
class SteppedCouponBondLatticePricer {
 public:
  explicit SteppedCouponBondLatticePricer(std::unique_ptr<DiscountPolicy> policy) : policy_(std::move(policy)) {}

  // Hands its policy over to the engine, so an instance is good for one evaluation: a second call
  // would pass a null policy. evaluate_position makes a new instance each time.
  EvaluationResults evaluate(const SteppedCouponBondTrade& position, std::span<const Request> requests,
                             const PricingContext& context) {
    return evaluate_stepped_coupon_bond(position, requests, context, std::move(policy_));
  }

 private:
  std::unique_ptr<DiscountPolicy> policy_;
};

namespace {

template <class Terms>
using PositionOf = typename NativeProduct<Terms>::Position;
template <class Terms>
using PricerOf = typename NativeProduct<Terms>::Pricer;

// The swaption's pricer is made from the context's configuration before its position is
// built; no other product has anything to make then.
template <class Terms>
constexpr bool kPricerMadeFirst = std::is_same_v<PricerOf<Terms>, ClosedFormHullWhiteSwaptionPricer>;

// An empty optional for the swaption pricer until it can be made, and an empty placeholder for the
// other products, so that one signature of evaluate_position serves them all.
template <class Terms>
using MadeFirst = std::conditional_t<kPricerMadeFirst<Terms>, std::optional<PricerOf<Terms>>, std::monostate>;

// Throws when the context holds no swaption configuration, so callers can use the reference
// without a check. The reference is to the context's own object and must not outlive it.
const PricerConfiguration& swaption_configuration(const PricingContext& context) {
  const PricerConfiguration* configuration = context.pricer_configuration(InstrumentType::EuropeanSwaption);
  if (configuration == nullptr) {
    throw CvError::plain(std::string(NativeProduct<SwaptionTerms>::name) + " requires a pricer configuration");
  }
  return *configuration;
}

// Made for the swaption's index from the terms: the index is a required term, and without
// one there is nothing to configure for, so the position's builder reports it.
std::optional<ClosedFormHullWhiteSwaptionPricer> pricer_made_first(const SwaptionTerms& terms,
                                                                   const PricingContext& context) {
  // Looked up before the index is tested, so terms lacking both the configuration and the index
  // fail on the configuration.
  const PricerConfiguration& configuration = swaption_configuration(context);
  if (!terms.market_index) return std::nullopt;
  return ClosedFormHullWhiteSwaptionPricer::from_configuration(configuration, *terms.market_index);
}

// For a position already built the index is there to read, so the answer is never empty, unlike
// that of the overload on terms.
std::optional<ClosedFormHullWhiteSwaptionPricer> pricer_made_first(const EuropeanSwaptionTrade& position,
                                                                   const PricingContext& context) {
  return ClosedFormHullWhiteSwaptionPricer::from_configuration(swaption_configuration(context),
                                                               position.instrument().market_index());
}

// The policy the product's traits ask for. A product with no discounting gets null, which
// evaluate_position still passes to the pricer. bond_policy matters to the two bond cases alone;
// under Csa it is ignored even when given.
template <class Terms>
std::unique_ptr<DiscountPolicy> discount_policy(const PricingContext& context,
                                                const std::optional<FixedIncomeDiscountPolicy>& bond_policy) {
  switch (NativeProduct<Terms>::discounting) {
    case NativeDiscounting::Csa: return std::make_unique<SingleCurveCSADiscountPolicy>(context.csa_policy());
    case NativeDiscounting::BondPreferringInstrumentIndex: return bond_discount_policy(context, bond_policy, true);
    case NativeDiscounting::Bond: return bond_discount_policy(context, bond_policy, false);
    case NativeDiscounting::None: return nullptr;
  }
  // Reached only by a value outside the cases above; there is no default, so a compiler can warn
  // when a new enumerator is left out.
  throw InternalFault("a native product without a discounting");
}

// The position by the builder of its terms and number type.
template <class Terms>
PositionOf<Terms> build_position(const Terms& terms, const TradePositionTerms& position) {
  // The dual builder is taken only if it exists for these terms and returns exactly this product's
  // position type. One that returns another type counts as absent, and build_trade is used
  // instead.
  if constexpr (requires { { build_trade_dual(terms, position) } -> std::same_as<PositionOf<Terms>>; }) {
    return build_trade_dual(terms, position);
  } else {
    return build_trade(terms, position);
  }
}

// The native road prices with recording off between valuations, whatever the caller left
// switched on: nothing outside the pricers' own valuations reaches the tape. Bonds are
// valued by bond analytics on their engine; every other pricer takes the policy and
// values the position itself.
template <class Terms>
EvaluationResults evaluate_position(const PositionOf<Terms>& position, std::span<const Request> requests,
                                    const PricingContext& context,
                                    const std::optional<FixedIncomeDiscountPolicy>& bond_policy,
                                    MadeFirst<Terms> made) {
  using Pricer = PricerOf<Terms>;
  // Made before the pricer is touched, so an error in making the policy comes ahead of any from
  // the valuation.
  std::unique_ptr<DiscountPolicy> policy = discount_policy<Terms>(context, bond_policy);
  const RecordingOff recording_off;
  if constexpr (kPricerMadeFirst<Terms>) {
    // Empty here means the terms had no index and yet the position was built; the index is then
    // read from the position. After this line made holds a pricer, which the two lines below rely
    // on.
    if (!made) made = pricer_made_first(position, context);
    made->set_discount_policy(std::move(policy));
    return made->evaluate(position, requests, context);
  } else if constexpr (std::is_same_v<Pricer, BondPricer>) {
    // This test must stay ahead of the constructor test below: BondPricer can also be constructed
    // from a policy and would otherwise be evaluated directly, bypassing evaluate_bond.
    return evaluate_bond(BondPricer(std::move(policy)), position, requests, context);
  } else if constexpr (std::is_constructible_v<Pricer, std::unique_ptr<DiscountPolicy>>) {
    // The stepped-coupon lattice pricer comes this way, having neither a default constructor nor a
    // setter for its policy.
    return Pricer(std::move(policy)).evaluate(position, requests, context);
  } else {
    Pricer pricer;
    pricer.set_discount_policy(std::move(policy));
    return pricer.evaluate(position, requests, context);
  }
}

// Made is either the product's terms or its built position, and overload resolution picks the
// matching pricer_made_first. For other products the call is discarded at compile time, so they
// need no such overload.
template <class Terms, class Made>
MadeFirst<Terms> make_pricer_first(const Made& from, const PricingContext& context) {
  if constexpr (kPricerMadeFirst<Terms>) {
    return pricer_made_first(from, context);
  } else {
    return {};
  }
}

// Runs in a fixed order that decides which error a caller sees: swaption configuration, then the
// position's builder, then policy and valuation.
template <class Terms>
EvaluationResults price_terms(const Terms& terms, const TradePositionTerms& held, std::span<const Request> requests,
                              const PricingContext& context,
                              const std::optional<FixedIncomeDiscountPolicy>& bond_policy,
                              std::shared_ptr<const NativePosition>* built) {
  MadeFirst<Terms> made = make_pricer_first<Terms>(terms, context);
  auto position = std::make_shared<const NativePosition>(NativePosition{build_position(terms, held)});
  // Set before the valuation, so the caller keeps the position even if pricing throws. If the
  // builder throws, the caller's pointer is left as it was.
  if (built != nullptr) *built = position;
  // Getting the position by type compiles only while no two products share a position type. The
  // local shared pointer keeps it alive throughout the valuation, whether or not the caller took a
  // copy.
  return evaluate_position<Terms>(std::get<PositionOf<Terms>>(position->position), requests, context, bond_policy,
                                  std::move(made));
}

// The product at the position's index, priced.
template <std::size_t... index>
EvaluationResults price_position(const NativePosition& position, std::span<const Request> requests,
                                 const PricingContext& context,
                                 const std::optional<FixedIncomeDiscountPolicy>& bond_policy,
                                 std::index_sequence<index...>) {
  std::optional<EvaluationResults> results;
  // Tries one index and says whether it matched, so the fold below stops at the first match. With
  // index 2 held, 0 and 1 answer false, 2 prices and answers true, and later products are not
  // tried. The variant's alternatives must stand in the same order as the product list, since one
  // number selects from both.
  const auto price_if_held = [&]<std::size_t at>(std::integral_constant<std::size_t, at>) {
    if (position.position.index() != at) return false;
    using Terms = NativeProductTerms<at>;
    const PositionOf<Terms>& held = std::get<at>(position.position);
    results = evaluate_position<Terms>(held, requests, context, bond_policy, make_pricer_first<Terms>(held, context));
    return true;
  };
  (price_if_held(std::integral_constant<std::size_t, index>{}) || ...);
  // Still empty when no index matched, as for a variant left valueless by an exception, whose
  // index is variant_npos.
  if (!results) throw InternalFault("a native position without a product");
  return std::move(*results);
}

}  // namespace

std::unique_ptr<FixedIncomeDiscountPolicy> bond_discount_policy(const PricingContext& context,
                                                                const std::optional<FixedIncomeDiscountPolicy>& given,
                                                                bool prefer_instrument_index) {
  // A given policy is copied whole and wins outright: prefer_instrument_index and the context's
  // collateral settings are then not looked at.
  if (given) return std::make_unique<FixedIncomeDiscountPolicy>(*given);
  const SingleCurveCSADiscountPolicy base = context.csa_policy();
  // Without a given policy, the collateral currency and index of the context's CSA policy supply
  // the risk-free index.
  return std::make_unique<FixedIncomeDiscountPolicy>(
      FixedIncomeDiscountPolicy(prefer_instrument_index)
          .with_risk_free_index(base.collateral_currency(), base.collateral_index()));
}

bool held_to_pricing_anchor(const NativeTerms& terms) {
  return std::visit(
      [](const auto& product_terms) {
        using Terms = std::decay_t<decltype(product_terms)>;
        // Answered from the position's type, by whether it has a pricing_anchor member to call; no
        // position is built and the values in the terms play no part.
        return requires(const PositionOf<Terms>& position) { position.pricing_anchor(); };
      },
      terms);
}

// Builds the bond and drops it, for the sake of the errors its builder throws. Terms of products
// other than these two pass through unchecked.
void check_unanchored_contract(const NativeTerms& terms, const TradePositionTerms& position) {
  if (const auto* bond = std::get_if<FixedRateBondTerms>(&terms)) {
    (void)build_bond_dual(*bond, position);
  } else if (const auto* stepped = std::get_if<SteppedCouponBondTerms>(&terms)) {
    // Its builder wants the anchor too: any will do to reach the contract's own checks.
    TradePositionTerms anchored = position;
    // Set on a copy, so the caller's terms stay without an anchor.
    anchored.pricing_anchor = BondPricingAnchor::oas(0.0);
    (void)build_trade_dual(*stepped, anchored);
  }
}

EvaluationResults price_natively(const NativeTerms& terms, const TradePositionTerms& position,
                                 std::span<const Request> requests, const PricingContext& context,
                                 const std::optional<FixedIncomeDiscountPolicy>& bond_policy) {
  return std::visit(
      [&](const auto& product_terms) {
        // The null pointer says that the built position is not wanted; it is released when pricing
        // ends.
        return price_terms(product_terms, position, requests, context, bond_policy, nullptr);
      },
      terms);
}

EvaluationResults price_natively(const NativeTerms& terms, const TradePositionTerms& position,
                                 std::span<const Request> requests, const PricingContext& context,
                                 const std::optional<FixedIncomeDiscountPolicy>& bond_policy,
                                 std::shared_ptr<const NativePosition>& built) {
  return std::visit(
      [&](const auto& product_terms) {
        return price_terms(product_terms, position, requests, context, bond_policy, &built);
      },
      terms);
}

// Skips the builder, so the same position can be priced again under another context. It is taken
// as const, and a swaption's pricer is still made anew from the context passed here.
EvaluationResults price_native_position(const NativePosition& position, std::span<const Request> requests,
                                        const PricingContext& context,
                                        const std::optional<FixedIncomeDiscountPolicy>& bond_policy) {
  return price_position(position, requests, context, bond_policy, std::make_index_sequence<NativeProducts::size>());
}

}  // namespace corvane
