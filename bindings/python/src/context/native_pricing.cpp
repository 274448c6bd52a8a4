#include "context/native_pricing.hpp"

#include <pybind11/pybind11.h>

#include <array>
#include <string>
#include <string_view>

#include "conv/corvane_error.hpp"
#include "conv/holders.hpp"
#include "extension/pricer_registry.hpp"
#include "lib/class_registry.hpp"
#include "pricers/cashflows/discounted_cashflow_pricer.hpp"
#include "results/evaluation_results_holder.hpp"
#include "trades/trade_holders.hpp"
#include "utils/cv_error.hpp"
#include "utils/internal_fault.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

using NativePricing = EvaluationResults (*)(const PricingContextHolder& context, const TradePositionTerms& position,
                                           py::handle instrument, std::span<const Request> requests);

// Swaps are discounted on the collateral curve of the context's CSA; notes and deposits on the
// bond policy, which lets an instrument's own discount index win.
enum class Discounting : std::uint8_t { Csa, BondPreferringInstrumentIndex };

template <class Holder>
EvaluationResults price_cash_flows(const PricingContextHolder& context, const TradePositionTerms& position,
                                   py::handle instrument, std::span<const Request> requests,
                                   std::string_view class_name, Discounting discounting) {
  const auto terms = read_terms(instrument.cast<const Holder&>(), class_name);
  const auto core_position = build_trade_dual(terms, position);
  std::unique_ptr<DiscountPolicy> policy;
  if (discounting == Discounting::Csa) {
    policy = std::make_unique<SingleCurveCSADiscountPolicy>(context.inner.csa_policy());
  } else {
    policy = bond_discount_policy(context, true);
  }
  return evaluate_discounted_cashflows(core_position, requests, context.inner, std::move(policy));
}

struct NativeEntry {
  std::string_view class_name;
  NativePricing price;  // null while the class has no native pricer in this build
};

// The order is part of the contract: a class deriving from two built-in classes is priced
// as the first of them.
const std::array<NativeEntry, 17> kNativeOrder = {{
    {"Swap",
     [](const PricingContextHolder& c, const TradePositionTerms& p, py::handle i, std::span<const Request> r) {
       return price_cash_flows<SwapHolder>(c, p, i, r, "Swap", Discounting::Csa);
     }},
    {"CrossCurrencySwap",
     [](const PricingContextHolder& c, const TradePositionTerms& p, py::handle i, std::span<const Request> r) {
       return price_cash_flows<CrossCurrencySwapHolder>(c, p, i, r, "CrossCurrencySwap", Discounting::Csa);
     }},
    {"BasisSwap",
     [](const PricingContextHolder& c, const TradePositionTerms& p, py::handle i, std::span<const Request> r) {
       return price_cash_flows<BasisSwapHolder>(c, p, i, r, "BasisSwap", Discounting::Csa);
     }},
    {"FixFloatCrossCurrencySwap",
     [](const PricingContextHolder& c, const TradePositionTerms& p, py::handle i, std::span<const Request> r) {
       return price_cash_flows<FixFloatCrossCurrencySwapHolder>(c, p, i, r, "FixFloatCrossCurrencySwap",
                                                                Discounting::Csa);
     }},
    {"FixedRateBond", nullptr},
    {"SteppedCouponBond", nullptr},
    {"FloatingRateNote",
     [](const PricingContextHolder& c, const TradePositionTerms& p, py::handle i, std::span<const Request> r) {
       return price_cash_flows<FloatingRateNoteHolder>(c, p, i, r, "FloatingRateNote",
                                                       Discounting::BondPreferringInstrumentIndex);
     }},
    {"FixedRateDeposit",
     [](const PricingContextHolder& c, const TradePositionTerms& p, py::handle i, std::span<const Request> r) {
       return price_cash_flows<FixedRateDepositHolder>(c, p, i, r, "FixedRateDeposit",
                                                       Discounting::BondPreferringInstrumentIndex);
     }},
    {"FxForward", nullptr},
    {"FxOption", nullptr},
    {"EquityForward", nullptr},
    {"EuropeanSwaption", nullptr},
    {"EquityOption", nullptr},
    {"CreditDefaultSwap", nullptr},
    {"CapFloor", nullptr},
    {"CapletFloorlet", nullptr},
    {"RateFutures", nullptr},
}};

}  // namespace

std::unique_ptr<FixedIncomeDiscountPolicy> bond_discount_policy(const PricingContextHolder& context,
                                                                bool prefer_instrument_index) {
  if (context.fixed_income_policy) return std::make_unique<FixedIncomeDiscountPolicy>(context.fixed_income_policy->build());
  const SingleCurveCSADiscountPolicy base = context.inner.csa_policy();
  return std::make_unique<FixedIncomeDiscountPolicy>(
      FixedIncomeDiscountPolicy(prefer_instrument_index)
          .with_risk_free_index(base.collateral_currency(), base.collateral_index()));
}

py::object price_natively(const PricingContextHolder& context, py::handle trade, std::span<const Request> requests) {
  const TradeHolder* position = held<TradeHolder>(trade);
  if (position == nullptr) throw InternalFault("price_natively called without a Trade");
  // The position stays held (shared) until its evaluation ends.
  const auto access = position->bound.read("Trade");
  const py::handle instrument = position->instrument;
  for (const NativeEntry& entry : kNativeOrder) {
    if (entry.price == nullptr || !is_instance_of_class(instrument, entry.class_name)) continue;
    try {
      return make_evaluation_results(
          EvaluationResultsHolder::from_core(entry.price(context, position->terms, instrument, requests)));
    } catch (const CvError& e) {
      throw cv_err(e);
    }
  }
  throw CorvaneError::new_err("no native pricer for instrument type '" +
                              python_class_name(py::type::handle_of(instrument)) +
                              "'; call context.register_pricer(TradeType, pricer)");
}

}  // namespace corvane
