#include "context/native_pricing.hpp"

#include <pybind11/pybind11.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "conv/corvane_error.hpp"
#include "conv/holders.hpp"
#include "lib/class_registry.hpp"
#include "lib/module_classes.hpp"
#include "pricers/native_pricing.hpp"
#include "results/evaluation_results_holder.hpp"
#include "trades/trade_holders.hpp"
#include "utils/internal_fault.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

// How the class of each native product hands over its terms, and the access (thread check,
// then shared borrow) that reading them takes; one per product, in the table's order.
struct TermsReader {
  NativeTerms (*read)(py::handle instrument);
  ThreadBound::Access (*access)(py::handle instrument);
};

constexpr bool is_module_class(std::string_view name) {
  return std::ranges::any_of(kModuleClasses, [name](const ModuleClass& c) { return c.name == name; });
}

// A product is recognised by the Python class its entry names, so that name must be a row of
// the module's class list: spelt otherwise, the product would find no class and never be
// priced. A name changed by hand to one the list lacks stops the build here, naming the terms.
template <class Terms>
constexpr void require_module_class() {
  static_assert(is_module_class(NativeProduct<Terms>::name),
                "the name of a native product (pricers/native_products.hpp) must be a class of lib/module_classes.hpp");
}

template <std::size_t index>
TermsReader terms_reader() {
  require_module_class<NativeProductTerms<index>>();
  using Holder = TradeTermsHolder<NativeProductTerms<index>>;
  constexpr const char* kClassName = NativeProducts::names[index].data();
  return {[](py::handle i) -> NativeTerms { return read_terms(i.cast<const Holder&>(), kClassName); },
          [](py::handle i) { return i.cast<const Holder&>().bound.read(kClassName); }};
}

template <std::size_t... index>
std::array<TermsReader, sizeof...(index)> terms_readers(std::index_sequence<index...>) {
  return {terms_reader<index>()...};
}

const std::array<TermsReader, NativeProducts::size> kTermsReaders =
    terms_readers(std::make_index_sequence<NativeProducts::size>());

// The position kept on the Trade when it was built for this product, taken under the same
// access to the instrument as reading its terms, so a call from a wrong thread fails as
// before; else the terms read now, and the position built from them kept. A bond Trade
// without its anchor is refused once its contract is known to be sound.
EvaluationResults price_product(const PricingContextHolder& context, const TradeHolder& trade,
                                py::handle instrument, std::size_t product, std::span<const Request> requests) {
  const TermsReader& reader = kTermsReaders[product];
  if (std::shared_ptr<const NativePosition> kept = trade.native_position.get();
      kept != nullptr && kept->position.index() == product) {
    (void)reader.access(instrument);
    return price_native_position(*kept, requests, context.inner, context.fixed_income_policy);
  }
  const NativeTerms terms = reader.read(instrument);
  refuse_unanchored_bond(terms, trade.terms);
  // Kept as soon as it is built, whether or not its valuation then succeeds.
  return price_natively(terms, trade.terms, requests, context.inner, context.fixed_income_policy,
                        trade.native_position.slot());
}

}  // namespace

void refuse_unanchored_bond(const NativeTerms& terms, const TradePositionTerms& position) {
  if (position.pricing_anchor || !held_to_pricing_anchor(terms)) return;
  check_unanchored_contract(terms, position);
  throw py::value_error("bond Trade requires pricing_anchor");
}

py::object price_natively(const PricingContextHolder& context, py::handle trade, std::span<const Request> requests) {
  const TradeHolder* position = held<TradeHolder>(trade);
  if (position == nullptr) throw InternalFault("price_natively called without a Trade");
  // The position stays held (shared) until its evaluation ends.
  const auto access = position->bound.read("Trade");
  const py::handle instrument = position->instrument;
  for (std::size_t product = 0; product < NativeProducts::size; ++product) {
    if (!is_instance_of_class(instrument, NativeProducts::names[product])) continue;
    return make_evaluation_results(
        EvaluationResultsHolder::from_core(price_product(context, *position, instrument, product, requests)));
  }
  if (is_instance_of_class(instrument, "ScriptedProduct")) throw CorvaneError::new_err(kScriptedProductRoad);
  throw CorvaneError::new_err("no native pricer for instrument type '" +
                              python_class_name(py::type::handle_of(instrument)) +
                              "'; call context.register_pricer(TradeType, pricer)");
}

}  // namespace corvane
