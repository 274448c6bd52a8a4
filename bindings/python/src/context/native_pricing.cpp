#include "context/native_pricing.hpp"

#include <pybind11/pybind11.h>

#include <array>
#include <string>
#include <string_view>

#include "conv/corvane_error.hpp"
#include "extension/pricer_registry.hpp"
#include "lib/class_registry.hpp"
#include "results/evaluation_results_holder.hpp"
#include "utils/cv_error.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

using NativePricing = EvaluationResults (*)(const PricingContextHolder& context, py::handle trade,
                                           py::handle instrument, std::span<const Request> requests);

struct NativeEntry {
  std::string_view class_name;
  NativePricing price;  // null while the class has no native pricer in this build
};

// The order is part of the contract: a class deriving from two built-in classes is priced
// as the first of them.
constexpr std::array<NativeEntry, 17> kNativeOrder = {{
    {"Swap", nullptr},
    {"CrossCurrencySwap", nullptr},
    {"BasisSwap", nullptr},
    {"FixFloatCrossCurrencySwap", nullptr},
    {"FixedRateBond", nullptr},
    {"SteppedCouponBond", nullptr},
    {"FloatingRateNote", nullptr},
    {"FixedRateDeposit", nullptr},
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
  const py::object instrument = trade.attr("instrument");
  for (const NativeEntry& entry : kNativeOrder) {
    if (entry.price == nullptr || !is_instance_of_class(instrument, entry.class_name)) continue;
    try {
      return make_evaluation_results(EvaluationResultsHolder::from_core(entry.price(context, trade, instrument, requests)));
    } catch (const CvError& e) {
      throw cv_err(e);
    }
  }
  throw CorvaneError::new_err("no native pricer for instrument type '" +
                              python_class_name(py::type::handle_of(instrument)) +
                              "'; call context.register_pricer(TradeType, pricer)");
}

}  // namespace corvane
