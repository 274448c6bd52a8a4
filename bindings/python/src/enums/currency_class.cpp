// Builds the Currency class: the enumeration conventions plus read-only properties that
// expose the core currency table.
#include <string>

#include "enums/currency_traits.hpp"
#include "lib/registration.hpp"

namespace corvane {

// EnumClass::build calls this hook after the common methods and before it creates the variant
// objects.
void CurrencyTraits::add_members(py::class_<EnumValue<CurrencyTraits>>& cls) {
  using Value = EnumValue<CurrencyTraits>;
  // Captured by value in each getter, because the getters outlive this call. Position 1, for
  // example, gives the core currency EUR.
  const auto currency = [](const Value& v) { return core[v.position]; };
  cls.def_property_readonly(
      "code", [currency](const Value& v) { return std::string(as_str(currency(v))); }, "Alphabetic ISO 4217 code.");
  // The qualification is needed: a plain name here would find the traits' own class-name string
  // instead of the function.
  cls.def_property_readonly(
      "name", [currency](const Value& v) { return std::string(corvane::name(currency(v))); }, "English name.");
  cls.def_property_readonly(
      "symbol", [currency](const Value& v) { return std::string(symbol(currency(v))); }, "Currency symbol.");
  cls.def_property_readonly(
      "precision", [currency](const Value& v) { return static_cast<int>(precision(currency(v))); },
      "Decimal precision.");
  // As an int the code loses leading zeros, so 036 reads as 36.
  cls.def_property_readonly(
      "numeric_code", [currency](const Value& v) { return static_cast<int>(numeric_code(currency(v))); },
      "Numeric ISO 4217 code.");
}

namespace {

void build_currency_class(py::module_& scope) { EnumClass<CurrencyTraits>::build(scope); }
}  // namespace

void register_currency(py::module_& scope) { build_currency_class(scope); }

}  // namespace corvane
