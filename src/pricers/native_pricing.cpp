#include "pricers/native_pricing.hpp"

#include <array>
#include <string>
#include <type_traits>
#include <utility>

#include "ad/tape_scopes.hpp"
#include "discounting/single_curve_csa_discount_policy.hpp"
#include "pricers/cashflows/discounted_cashflow_pricer.hpp"
#include "pricers/fixedincome/bond_analytics.hpp"
#include "pricers/fixedincome/callable/stepped_coupon_bond_pricing.hpp"
#include "pricers/rates/closed_form_hull_white_swaption_pricer.hpp"
#include "pricers/equity/black_european_option_pricer.hpp"
#include "pricers/equity/equity_forward_pricer.hpp"
#include "pricers/fx/fx_european_option_pricer.hpp"
#include "pricers/fx/fx_forward_pricer.hpp"
#include "pricers/credit/cds_pricer.hpp"
#include "pricers/rates/closed_form_black_cap_pricer.hpp"
#include "pricers/rates/closed_form_black_caplet_pricer.hpp"
#include "pricers/rates/rate_futures_pricer.hpp"
#include "instruments/trade_positions.hpp"
#include "utils/internal_fault.hpp"

namespace corvane {
namespace {

constexpr std::array<NativeProduct, 17> kNativeProducts = {{
    {"Swap", true, NativeDiscounting::Csa},
    {"CrossCurrencySwap", true, NativeDiscounting::Csa},
    {"BasisSwap", true, NativeDiscounting::Csa},
    {"FixFloatCrossCurrencySwap", true, NativeDiscounting::Csa},
    {"FixedRateBond", true, NativeDiscounting::BondPreferringInstrumentIndex},
    {"SteppedCouponBond", true, NativeDiscounting::Bond},
    {"FloatingRateNote", true, NativeDiscounting::BondPreferringInstrumentIndex},
    {"FixedRateDeposit", true, NativeDiscounting::BondPreferringInstrumentIndex},
    {"FxForward", true, NativeDiscounting::Csa},
    {"FxOption", true, NativeDiscounting::Csa},
    {"EquityForward", true, NativeDiscounting::Csa},
    {"EuropeanSwaption", true, NativeDiscounting::Csa},
    {"EquityOption", true, NativeDiscounting::Csa},
    {"CreditDefaultSwap", true, NativeDiscounting::Csa},
    {"CapFloor", true, NativeDiscounting::Csa},
    {"CapletFloorlet", true, NativeDiscounting::Csa},
    {"RateFutures", true, NativeDiscounting::None},
}};

// The product whose terms these are; the float-float cross-currency swap is the class
// CrossCurrencySwap.
std::string_view product_name(const SwapTerms&) { return "Swap"; }
std::string_view product_name(const FloatFloatCrossCurrencySwapTerms&) { return "CrossCurrencySwap"; }
std::string_view product_name(const BasisSwapTerms&) { return "BasisSwap"; }
std::string_view product_name(const FixFloatCrossCurrencySwapTerms&) { return "FixFloatCrossCurrencySwap"; }
std::string_view product_name(const FixedRateBondTerms&) { return "FixedRateBond"; }
std::string_view product_name(const SteppedCouponBondTerms&) { return "SteppedCouponBond"; }
std::string_view product_name(const FloatingRateNoteTerms&) { return "FloatingRateNote"; }
std::string_view product_name(const FixedRateDepositTerms&) { return "FixedRateDeposit"; }
std::string_view product_name(const SwaptionTerms&) { return "EuropeanSwaption"; }

// The swaption's pricer as the context's EuropeanSwaption configuration makes it for the
// swaption's index, with the context's CSA policy.
ClosedFormHullWhiteSwaptionPricer swaption_pricer(const PricingContext& context, const MarketIndex& index) {
  const PricerConfiguration* configuration = context.pricer_configuration(InstrumentType::EuropeanSwaption);
  if (configuration == nullptr) throw MissingPricerConfiguration("EuropeanSwaption requires a pricer configuration");
  ClosedFormHullWhiteSwaptionPricer pricer = ClosedFormHullWhiteSwaptionPricer::from_configuration(*configuration, index);
  pricer.set_discount_policy(std::make_unique<SingleCurveCSADiscountPolicy>(context.csa_policy()));
  return pricer;
}

EvaluationResults evaluate_swaption(const EuropeanSwaptionTrade& position, std::span<const Request> requests,
                                    const PricingContext& context) {
  return swaption_pricer(context, position.instrument().market_index()).evaluate(position, requests, context);
}

std::string_view product_name(const CreditDefaultSwapTerms&) { return "CreditDefaultSwap"; }
std::string_view product_name(const CapFloorTerms&) { return "CapFloor"; }
std::string_view product_name(const CapletFloorletTerms&) { return "CapletFloorlet"; }
std::string_view product_name(const RateFuturesTerms&) { return "RateFutures"; }

std::string_view product_name(const FxForwardTerms&) { return "FxForward"; }
std::string_view product_name(const FxEuropeanOptionTerms&) { return "FxOption"; }
std::string_view product_name(const EquityForwardTerms&) { return "EquityForward"; }
std::string_view product_name(const EquityEuropeanOptionTerms&) { return "EquityOption"; }

// The swap family, the notes, bonds and swaptions are built over Dual; the closed-form
// products over plain numbers, as their pricers read their terms as plain numbers.
template <class Terms>
auto build_position(const Terms& terms, const TradePositionTerms& position) {
  if constexpr (requires { build_trade_dual(terms, position); }) {
    return build_trade_dual(terms, position);
  } else {
    return build_trade(terms, position);
  }
}

// One evaluation by a closed-form pricer.
template <class Pricer, class Position>
EvaluationResults evaluate_closed_form_natively(const Position& position, std::span<const Request> requests,
                                                const PricingContext& context, std::unique_ptr<DiscountPolicy> policy) {
  Pricer pricer;
  pricer.set_discount_policy(std::move(policy));
  return pricer.evaluate(position, requests, context);
}

// The pricer of each position: the cash-flow pricer for the swap family, bond analytics for
// bonds, a closed-form pricer for the others, each given `policy` (the swaption takes its
// own from its configuration). The native road prices with recording off between
// valuations, whatever the caller left switched on.
template <class Position>
EvaluationResults evaluate_native(const Position& position, std::span<const Request> requests,
                                  const PricingContext& context, std::unique_ptr<DiscountPolicy> policy) {
  // Nothing outside the handlers' own valuations reaches the tape.
  const RecordingOff recording_off;
  if constexpr (std::is_same_v<Position, FixedRateBondTrade<Dual>>) {
    return evaluate_bond(BondPricer(std::move(policy)), position, requests, context);
  } else if constexpr (std::is_same_v<Position, SteppedCouponBondTrade>) {
    return evaluate_stepped_coupon_bond(position, requests, context, std::move(policy));
  } else if constexpr (std::is_same_v<Position, EuropeanSwaptionTrade>) {
    return evaluate_swaption(position, requests, context);
  } else if constexpr (std::is_same_v<Position, FxForwardTrade>) {
    return FxForwardPricer(std::move(policy)).evaluate(position, requests, context);
  } else if constexpr (std::is_same_v<Position, FxEuropeanOptionTrade>) {
    return FxEuropeanOptionPricer(std::move(policy)).evaluate(position, requests, context);
  } else if constexpr (std::is_same_v<Position, EquityForwardTrade>) {
    return EquityForwardPricer(std::move(policy)).evaluate(position, requests, context);
  } else if constexpr (std::is_same_v<Position, EquityEuropeanOptionTrade>) {
    return BlackEuropeanOptionPricer(std::move(policy)).evaluate(position, requests, context);
  } else if constexpr (std::is_same_v<Position, CdsTrade>) {
    return evaluate_closed_form_natively<CdsPricer>(position, requests, context, std::move(policy));
  } else if constexpr (std::is_same_v<Position, CapFloorTrade>) {
    return evaluate_closed_form_natively<ClosedFormBlackCapPricer>(position, requests, context, std::move(policy));
  } else if constexpr (std::is_same_v<Position, CapletFloorletTrade>) {
    return evaluate_closed_form_natively<ClosedFormBlackCapletPricer>(position, requests, context, std::move(policy));
  } else if constexpr (std::is_same_v<Position, RateFuturesTrade>) {
    return evaluate_closed_form_natively<RateFuturesPricer>(position, requests, context, std::move(policy));
  } else {
    return evaluate_discounted_cashflows(position, requests, context, std::move(policy));
  }
}

NativeDiscounting discounting_of(std::string_view name) {
  for (const NativeProduct& product : kNativeProducts) {
    if (product.name == name) return product.discounting;
  }
  throw InternalFault("no native product named " + std::string(name));
}

std::unique_ptr<DiscountPolicy> native_discount_policy(NativeDiscounting discounting, const PricingContext& context,
                                                       const std::optional<FixedIncomeDiscountPolicy>& bond_policy) {
  switch (discounting) {
    case NativeDiscounting::Csa: return std::make_unique<SingleCurveCSADiscountPolicy>(context.csa_policy());
    case NativeDiscounting::BondPreferringInstrumentIndex: return bond_discount_policy(context, bond_policy, true);
    case NativeDiscounting::Bond: return bond_discount_policy(context, bond_policy, false);
    case NativeDiscounting::None: return nullptr;
  }
  return nullptr;
}

}  // namespace

std::span<const NativeProduct> native_products() { return kNativeProducts; }

std::unique_ptr<FixedIncomeDiscountPolicy> bond_discount_policy(const PricingContext& context,
                                                                const std::optional<FixedIncomeDiscountPolicy>& given,
                                                                bool prefer_instrument_index) {
  if (given) return std::make_unique<FixedIncomeDiscountPolicy>(*given);
  const SingleCurveCSADiscountPolicy base = context.csa_policy();
  return std::make_unique<FixedIncomeDiscountPolicy>(
      FixedIncomeDiscountPolicy(prefer_instrument_index)
          .with_risk_free_index(base.collateral_currency(), base.collateral_index()));
}

NativePosition build_native_position(const NativeTerms& terms, const TradePositionTerms& position) {
  return std::visit(
      [&](const auto& product_terms) {
        return NativePosition{product_name(product_terms), build_position(product_terms, position)};
      },
      terms);
}

EvaluationResults price_native_position(const NativePosition& position, std::span<const Request> requests,
                                        const PricingContext& context,
                                        const std::optional<FixedIncomeDiscountPolicy>& bond_policy) {
  const NativeDiscounting discounting = discounting_of(position.product);
  return std::visit(
      [&](const auto& core_position) {
        return evaluate_native(core_position, requests, context,
                               native_discount_policy(discounting, context, bond_policy));
      },
      position.position);
}

void check_native_pricer(const NativeTerms& terms, const PricingContext& context) {
  if (const auto* swaption = std::get_if<SwaptionTerms>(&terms)) {
    // The index is a required term: without one there is nothing to configure for, and the
    // position's builder reports it.
    if (swaption->market_index) {
      (void)swaption_pricer(context, *swaption->market_index);
    } else if (context.pricer_configuration(InstrumentType::EuropeanSwaption) == nullptr) {
      throw MissingPricerConfiguration("EuropeanSwaption requires a pricer configuration");
    }
  }
}

void check_native_pricer(const NativePosition& position, const PricingContext& context) {
  if (const auto* swaption = std::get_if<EuropeanSwaptionTrade>(&position.position)) {
    (void)swaption_pricer(context, swaption->instrument().market_index());
  }
}

EvaluationResults price_natively(const NativeTerms& terms, const TradePositionTerms& position,
                                 std::span<const Request> requests, const PricingContext& context,
                                 const std::optional<FixedIncomeDiscountPolicy>& bond_policy) {
  // Built before the policy, as the position's errors are the first a caller should see,
  // unless the product's pricer needs a configuration the context must supply.
  check_native_pricer(terms, context);
  return price_native_position(build_native_position(terms, position), requests, context, bond_policy);
}

}  // namespace corvane
