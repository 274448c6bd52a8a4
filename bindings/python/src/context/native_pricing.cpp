#include "context/native_pricing.hpp"

#include <pybind11/pybind11.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "conv/corvane_error.hpp"
#include "conv/holders.hpp"
#include "lib/class_registry.hpp"
#include "pricers/native_pricing.hpp"
#include "results/evaluation_results_holder.hpp"
#include "trades/trade_holders.hpp"
#include "utils/cv_error.hpp"
#include "utils/internal_fault.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

// How each built-in class with a native pricer hands over its terms.
struct TermsReader {
  std::string_view class_name;
  NativeTerms (*read)(py::handle instrument);
};

template <class Holder>
NativeTerms read_native_terms(py::handle instrument, std::string_view class_name) {
  return read_terms(instrument.cast<const Holder&>(), class_name);
}

const std::array<TermsReader, 6> kTermsReaders = {{
    {"Swap", [](py::handle i) { return read_native_terms<SwapHolder>(i, "Swap"); }},
    {"CrossCurrencySwap",
     [](py::handle i) { return read_native_terms<CrossCurrencySwapHolder>(i, "CrossCurrencySwap"); }},
    {"BasisSwap", [](py::handle i) { return read_native_terms<BasisSwapHolder>(i, "BasisSwap"); }},
    {"FixFloatCrossCurrencySwap",
     [](py::handle i) { return read_native_terms<FixFloatCrossCurrencySwapHolder>(i, "FixFloatCrossCurrencySwap"); }},
    {"FloatingRateNote", [](py::handle i) { return read_native_terms<FloatingRateNoteHolder>(i, "FloatingRateNote"); }},
    {"FixedRateDeposit", [](py::handle i) { return read_native_terms<FixedRateDepositHolder>(i, "FixedRateDeposit"); }},
}};

NativeTerms read_terms_of(py::handle instrument, std::string_view class_name) {
  for (const TermsReader& reader : kTermsReaders) {
    if (reader.class_name == class_name) return reader.read(instrument);
  }
  throw InternalFault("no terms reader for the native product " + std::string(class_name));
}

std::optional<FixedIncomeDiscountPolicy> bond_policy_of(const PricingContextHolder& context) {
  if (!context.fixed_income_policy) return std::nullopt;
  return context.fixed_income_policy->build();
}

}  // namespace

py::object price_natively(const PricingContextHolder& context, py::handle trade, std::span<const Request> requests) {
  const TradeHolder* position = held<TradeHolder>(trade);
  if (position == nullptr) throw InternalFault("price_natively called without a Trade");
  // The position stays held (shared) until its evaluation ends.
  const auto access = position->bound.read("Trade");
  const py::handle instrument = position->instrument;
  for (const NativeProduct& product : native_products()) {
    if (!product.priced || !is_instance_of_class(instrument, product.name)) continue;
    try {
      const NativeTerms terms = read_terms_of(instrument, product.name);
      return make_evaluation_results(EvaluationResultsHolder::from_core(
          price_natively(terms, position->terms, requests, context.inner, bond_policy_of(context))));
    } catch (const CvError& e) {
      throw cv_err(e);
    }
  }
  throw CorvaneError::new_err("no native pricer for instrument type '" +
                              python_class_name(py::type::handle_of(instrument)) +
                              "'; call context.register_pricer(TradeType, pricer)");
}

}  // namespace corvane
