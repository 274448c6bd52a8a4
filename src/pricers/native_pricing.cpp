#include "pricers/native_pricing.hpp"

#include <array>
#include <string>
#include <utility>

#include "discounting/single_curve_csa_discount_policy.hpp"
#include "pricers/cashflows/discounted_cashflow_pricer.hpp"
#include "pricers/credit/cds_pricer.hpp"
#include "pricers/rates/closed_form_black_cap_pricer.hpp"
#include "pricers/rates/closed_form_black_caplet_pricer.hpp"
#include "pricers/rates/rate_futures_pricer.hpp"
#include "pricers/trade_positions.hpp"
#include "utils/internal_fault.hpp"

namespace corvane {
namespace {

constexpr std::array<NativeProduct, 17> kNativeProducts = {{
    {"Swap", true, NativeDiscounting::Csa},
    {"CrossCurrencySwap", true, NativeDiscounting::Csa},
    {"BasisSwap", true, NativeDiscounting::Csa},
    {"FixFloatCrossCurrencySwap", true, NativeDiscounting::Csa},
    {"FixedRateBond", false, NativeDiscounting::BondPreferringInstrumentIndex},
    {"SteppedCouponBond", false, NativeDiscounting::BondPreferringInstrumentIndex},
    {"FloatingRateNote", true, NativeDiscounting::BondPreferringInstrumentIndex},
    {"FixedRateDeposit", true, NativeDiscounting::BondPreferringInstrumentIndex},
    {"FxForward", false, NativeDiscounting::Csa},
    {"FxOption", false, NativeDiscounting::Csa},
    {"EquityForward", false, NativeDiscounting::Csa},
    {"EuropeanSwaption", false, NativeDiscounting::Csa},
    {"EquityOption", false, NativeDiscounting::Csa},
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
std::string_view product_name(const FloatingRateNoteTerms&) { return "FloatingRateNote"; }
std::string_view product_name(const FixedRateDepositTerms&) { return "FixedRateDeposit"; }
std::string_view product_name(const CreditDefaultSwapTerms&) { return "CreditDefaultSwap"; }
std::string_view product_name(const CapFloorTerms&) { return "CapFloor"; }
std::string_view product_name(const CapletFloorletTerms&) { return "CapletFloorlet"; }
std::string_view product_name(const RateFuturesTerms&) { return "RateFutures"; }

// The swap family and the notes are built over Dual; the closed-form products over plain
// numbers, as their pricers read their terms as plain numbers.
template <class Terms>
auto build_position(const Terms& terms, const TradePositionTerms& position) {
  if constexpr (requires { build_trade_dual(terms, position); }) {
    return build_trade_dual(terms, position);
  } else {
    return build_trade(terms, position);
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
    case NativeDiscounting::None: return nullptr;
  }
  return nullptr;
}

// One evaluation by a closed-form pricer, with recording off between its valuations, as
// on the whole native road: nothing outside the handlers' own valuations reaches the tape.
template <class Pricer, class Position>
EvaluationResults evaluate_closed_form_natively(const Position& position, std::span<const Request> requests,
                                                const PricingContext& context, std::unique_ptr<DiscountPolicy> policy) {
  Tape::stop_recording();
  Pricer pricer;
  pricer.set_discount_policy(std::move(policy));
  return pricer.evaluate(position, requests, context);
}

template <class Position>
EvaluationResults price_position(const Position& position, std::span<const Request> requests,
                                 const PricingContext& context, std::unique_ptr<DiscountPolicy> policy) {
  return evaluate_discounted_cashflows(position, requests, context, std::move(policy));
}
EvaluationResults price_position(const CdsTrade& position, std::span<const Request> requests,
                                 const PricingContext& context, std::unique_ptr<DiscountPolicy> policy) {
  return evaluate_closed_form_natively<CdsPricer>(position, requests, context, std::move(policy));
}
EvaluationResults price_position(const CapFloorTrade& position, std::span<const Request> requests,
                                 const PricingContext& context, std::unique_ptr<DiscountPolicy> policy) {
  return evaluate_closed_form_natively<ClosedFormBlackCapPricer>(position, requests, context, std::move(policy));
}
EvaluationResults price_position(const CapletFloorletTrade& position, std::span<const Request> requests,
                                 const PricingContext& context, std::unique_ptr<DiscountPolicy> policy) {
  return evaluate_closed_form_natively<ClosedFormBlackCapletPricer>(position, requests, context, std::move(policy));
}
EvaluationResults price_position(const RateFuturesTrade& position, std::span<const Request> requests,
                                 const PricingContext& context, std::unique_ptr<DiscountPolicy> policy) {
  return evaluate_closed_form_natively<RateFuturesPricer>(position, requests, context, std::move(policy));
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
        return price_position(core_position, requests, context,
                              native_discount_policy(discounting, context, bond_policy));
      },
      position.position);
}

EvaluationResults price_natively(const NativeTerms& terms, const TradePositionTerms& position,
                                 std::span<const Request> requests, const PricingContext& context,
                                 const std::optional<FixedIncomeDiscountPolicy>& bond_policy) {
  // Built before the policy, as the position's errors are the first a caller should see.
  return price_native_position(build_native_position(terms, position), requests, context, bond_policy);
}

}  // namespace corvane
