// The Python classes SingleCurveCSADiscountPolicy and FixedIncomeDiscountPolicy: the
// settings of the two core discount policies, held as given. Which curve a policy picks
// is the core policy's business.
#include <pybind11/pybind11.h>

#include <optional>
#include <string>
#include <utility>

#include "enums/enum_class.hpp"
#include "collateral/discount_policy_holders.hpp"
#include "conv/corvane_error.hpp"
#include "conv/dict_bridge.hpp"
#include "conv/extract_enums.hpp"
#include "conv/extract_market_index.hpp"
#include "conv/holders.hpp"
#include "conv/owned_items.hpp"
#include "conv/record_conversion.hpp"
#include "lib/registration.hpp"

namespace py = pybind11;

namespace corvane {

namespace {

// The dict form of a CSA policy: exactly these two keys.
struct CsaPolicyInput {
  // Both members start empty so that the struct can exist before it is read. from_dict
  // dereferences them without a check, relying on required_field to have filled them or on
  // read_struct to have thrown.
  std::optional<Currency> collateral_currency;
  std::optional<MarketIndex> collateral_index;

  static CsaPolicyInput read(RecordReader& r) {
    CsaPolicyInput input;
    r.read_struct("Input",
                  {required_field("collateral_currency", input.collateral_currency),
                   required_field("collateral_index", input.collateral_index)},
                  UnknownFields::Reject);
    return input;
  }
};

// CPython takes the text before the "--" line as the signature shown by inspect and help, and the
// rest as the docstring. The first line must therefore keep the class name and match the arguments
// bound below.
constexpr const char* kCsaDoc =
    "SingleCurveCSADiscountPolicy(collateral_currency, collateral_index)\n--\n\n"
    "Collateral currency and remuneration curve used by the single-curve CSA policy.";

constexpr const char* kFixedIncomeDoc =
    "FixedIncomeDiscountPolicy(risk_free_indices, prefer_instrument_index=True)\n--\n\n"
    "Per-currency bond discount curves, optionally overridden by the instrument's index.";

void build_csa_policy_class(py::module_& scope) {
  // The setting lasts as long as this object, so it must outlive the definitions below; otherwise
  // pybind11 would put its own signature line ahead of the handwritten ones.
  py::options options;
  options.disable_function_signatures();
  py::class_<CsaPolicyHolder> cls(scope, "SingleCurveCSADiscountPolicy", kCsaDoc, py::is_final());
  forbid_weak_references(cls);
  cls.def(py::init([](py::handle collateral_currency, py::handle collateral_index) {
            // The currency is read in its own statement first, so when both arguments are bad the
            // currency's error is the one raised. The core policy takes the two in the opposite
            // order, index before currency.
            const Currency currency = extract_currency(collateral_currency);
            return CsaPolicyHolder{{extract_market_index(collateral_index), currency}};
          }),
          py::arg("collateral_currency"), py::arg("collateral_index"));
  cls.def_static(
      "from_dict",
      [](py::handle obj) {
        CsaPolicyInput input = from_py_argument<CsaPolicyInput>(obj, "CSA policy", "SingleCurveCSADiscountPolicy.from_dict()");
        // The index can be moved out because input is a local that is not used again.
        return CsaPolicyHolder{{std::move(*input.collateral_index), *input.collateral_currency}};
      },
      py::arg("obj"), "from_dict(obj)\n--\n\nBuilds a policy from collateral_currency and collateral_index.");
  cls.def_property_readonly("collateral_currency", [](const CsaPolicyHolder& self) {
    return EnumClass<CurrencyTraits>::from_core(self.value.collateral_currency());
  });
  cls.def_property_readonly("collateral_index", [](const CsaPolicyHolder& self) {
    // Each access wraps the index in a new holder, so two reads give distinct Python objects. The
    // holder's class must be registered by the time the property is read, or pybind11 raises a
    // TypeError.
    return MarketIndexHolder{self.value.collateral_index()};
  });
  cls.def(
      "to_dict",
      [](const CsaPolicyHolder& self) {
        JsonNode j = json_object();
        // These keys must stay the same as those CsaPolicyInput reads: it rejects unknown fields,
        // so a key renamed on one side alone would stop from_dict from taking this dict back.
        add_member(j, "collateral_currency", write_json(self.value.collateral_currency()));
        add_member(j, "collateral_index", write_json(self.value.collateral_index()));
        return python_from_json(j);
      },
      "to_dict(self)\n--\n\nReturns the policy as a dict.");
  cls.def("__repr__", [](const CsaPolicyHolder& self) {
    return "SingleCurveCSADiscountPolicy(collateral_currency=" + std::string(as_str(self.value.collateral_currency())) +
           ", collateral_index=" + self.value.collateral_index().to_string() + ")";
  });
}

void build_fixed_income_policy_class(py::module_& scope) {
  py::options options;
  options.disable_function_signatures();
  py::class_<FixedIncomePolicyHolder> cls(scope, "FixedIncomeDiscountPolicy", kFixedIncomeDoc, py::is_final());
  forbid_weak_references(cls);
  // Because of noconvert, prefer_instrument_index takes a real bool, and a 1 or None is refused
  // instead of being judged by its truth value. An empty dict is accepted and gives a policy with
  // no index added.
  cls.def(py::init([](const py::dict& risk_free_indices, bool prefer_instrument_index) {
            // A currency given twice (a code and the Currency member) keeps the later index.
            FixedIncomeDiscountPolicy policy(prefer_instrument_index);
            // Reading a key or value may run the caller's code, which may change the dict.
            for (const auto& [key, value] : dict_items(risk_free_indices)) {
              const Currency currency = extract_currency(key);
              // The policy is moved into the call and assigned back from its result, so each pair
              // builds on the ones before. If a key or value cannot be read, the exception leaves
              // the constructor and Python never sees a half-filled policy.
              policy = std::move(policy).with_risk_free_index(currency, extract_market_index(value));
            }
            return FixedIncomePolicyHolder{std::move(policy)};
          }),
          py::arg("risk_free_indices"), py::arg("prefer_instrument_index").noconvert() = true);
}

}  // namespace


// The builders above are local to this unit, so these two functions are its entry points for
// adding the classes to a module.
void register_single_curve_csa_discount_policy(py::module_& scope) { build_csa_policy_class(scope); }
void register_fixed_income_discount_policy(py::module_& scope) { build_fixed_income_policy_class(scope); }

}  // namespace corvane
