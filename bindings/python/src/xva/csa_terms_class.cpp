// The Python class CsaTerms: one client's collateral agreement and XVA credit and funding
// inputs, held as one core record, converted and validated when the object is made and
// never changed afterwards. Made by its constructor, from a dict or from a JSON file.
#include <pybind11/pybind11.h>

#include <optional>
#include <string>
#include <utility>

#include "conv/extract_enums.hpp"
#include "conv/extract_market_index.hpp"
#include "conv/holders.hpp"
#include "conv/record_conversion.hpp"
#include "conv/text_argument.hpp"
#include "curves/zero_rate_curve_holders.hpp"
#include "enums/enum_class.hpp"
#include "enums/enum_traits.hpp"
#include "lib/registration.hpp"
#include "trades/trade_arguments.hpp"
#include "utils/number_text.hpp"
#include "xva/csa_terms.hpp"
#include "xva/csa_terms_holder.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

// The text up to "--" is the signature CPython shows for the class. pybind11's own signatures are
// turned off below, so a change to the constructor's names, order or defaults has to be made here
// by hand as well.
constexpr const char* kCsaTermsDoc =
    "CsaTerms(collateral_index, collateral_currency, credit_spread, recovery, funding_spread=0.0, "
    "credit_index=None, funding_spread_curve=None, funding_index=None, *, variation_margin=False, "
    "counterparty_threshold=0.0, own_threshold=0.0, minimum_transfer_amount=0.0)\n--\n\n"
    "Per-client CSA terms: collateral treatment and credit/funding parameters.";

// Names the record in the warning below and in the calls that read a dict or a file.
constexpr const char* kWhat = "csa terms";

// Every road (constructor, dict, file) ends here: amounts that margin being off leaves
// unapplied are warned of as a misspelt key is, so a figure computed without them is no
// surprise.
CsaTermsHolder validated(CsaTerms terms) {
  // Validation comes before the warning, so terms that are refused raise their error without a
  // margin warning first.
  terms.validate();
  if (auto unused = terms.unused_margin_amounts()) warn_user(std::string(kWhat) + ": " + *unused);
  // The move comes last because both checks above still read the terms.
  return CsaTermsHolder{std::move(terms)};
}

// Only None means absent. Any other object goes to the index conversion, so a wrong value is not
// quietly taken as no index.
std::optional<MarketIndex> optional_index(const py::object& obj) {
  if (obj.is_none()) return std::nullopt;
  return extract_market_index(obj);
}

// The funding items of the repr: the flat spread, then the spread curve and the funding index
// where given, which the run adds to it.
std::string funding_items(const CsaTerms& terms) {
  // The flat spread is shown even when it is zero, so this text never starts with a comma and the
  // caller supplies the separator. A spread of 0.01 with a three-date curve gives
  // "funding_spread=0.01, funding_spread_curve=[3 pillars]".
  std::string items = "funding_spread=" + plain_number_text(terms.funding_spread);
  if (terms.funding_spread_curve) {
    items += ", funding_spread_curve=[" + std::to_string(terms.funding_spread_curve->dates().size()) + " pillars]";
  }
  if (terms.funding_index) items += ", funding_index=" + terms.funding_index->debug_string();
  return items;
}

// The reverse of optional_index, for the getters: an absent index reads as None. Each call makes a
// new Python object, so two reads of one property are not the same object under `is`.
py::object index_object(const std::optional<MarketIndex>& index) {
  if (!index) return py::none();
  return py::cast(MarketIndexHolder{*index});
}

void build_csa_terms_class(py::module_& scope) {
  py::options options;
  // The setting lasts as long as the `options` object, so every def that relies on it has to stay
  // inside this function.
  options.disable_function_signatures();
  py::class_<CsaTermsHolder> cls(scope, "CsaTerms", kCsaTermsDoc, py::is_final());
  forbid_weak_references(cls);
  // Index, currency and curve arguments arrive as raw Python objects and are converted in the
  // body, while pybind11 converts the numbers before the body runs. The margin arguments are
  // keyword-only, and noconvert on variation_margin stops values such as 0 or None from being
  // taken as a flag by their truth value.
  cls.def(py::init([](py::handle collateral_index, py::handle collateral_currency, double credit_spread,
                      double recovery, double funding_spread, const py::object& credit_index,
                      const py::object& funding_spread_curve, const py::object& funding_index, bool variation_margin,
                      double counterparty_threshold, double own_threshold, double minimum_transfer_amount) {
            // The curve is converted before the indices and the currency, so when several
            // arguments are bad its error is the one raised.
            std::optional<ZeroRateTermStructure<double>> curve;
            if (!funding_spread_curve.is_none()) curve.emplace(extract_zero_curve(funding_spread_curve));
            // Braced initialisers are evaluated left to right, so the collateral index is
            // converted before the currency.
            CsaTerms terms{extract_market_index(collateral_index), extract_currency(collateral_currency)};
            terms.funding_index = optional_index(funding_index);
            terms.credit_index = optional_index(credit_index);
            terms.funding_spread_curve = std::move(curve);
            terms.credit_spread = credit_spread;
            terms.recovery = recovery;
            terms.funding_spread = funding_spread;
            terms.variation_margin = variation_margin;
            terms.counterparty_threshold = counterparty_threshold;
            terms.own_threshold = own_threshold;
            terms.minimum_transfer_amount = minimum_transfer_amount;
            // Every field is set by now, so validation sees the complete record, as it does for a
            // dict or a file.
            return validated(std::move(terms));
          }),
          py::arg("collateral_index"), py::arg("collateral_currency"), py::arg("credit_spread"), py::arg("recovery"),
          py::arg("funding_spread") = 0.0, py::arg("credit_index") = py::none(),
          py::arg("funding_spread_curve") = py::none(), py::arg("funding_index") = py::none(), py::kw_only(),
          py::arg("variation_margin").noconvert() = false, py::arg("counterparty_threshold") = 0.0,
          py::arg("own_threshold") = 0.0, py::arg("minimum_transfer_amount") = 0.0);
  // Goes through the same validation and margin warning as the constructor.
  cls.def_static(
      "from_dict", [](py::handle obj) { return validated(from_py_argument<CsaTerms>(obj, kWhat, "CsaTerms.from_dict()")); }, py::arg("obj"),
      "from_dict(obj)\n--\n\nBuilds CSA terms from a dict.");
  cls.def_static(
      "from_json", [](const TextArgument& path) { return validated(from_json_file<CsaTerms>(path.text, kWhat)); },
      py::arg("path"), "from_json(path)\n--\n\nLoads CSA terms from a JSON file.");
  // This and the properties below have getters only, so assigning to one from Python fails and the
  // terms stay as they were validated.
  cls.def_property_readonly("collateral_index",
                            [](const CsaTermsHolder& self) { return MarketIndexHolder{self.terms.collateral_index}; });
  // The core currency is handed out as its Python enum value, not as text.
  cls.def_property_readonly("collateral_currency", [](const CsaTermsHolder& self) {
    return EnumClass<CurrencyTraits>::from_core(self.terms.collateral_currency);
  });
  cls.def_property_readonly("credit_spread", [](const CsaTermsHolder& self) { return self.terms.credit_spread; });
  cls.def_property_readonly("recovery", [](const CsaTermsHolder& self) { return self.terms.recovery; });
  cls.def_property_readonly("funding_spread", [](const CsaTermsHolder& self) { return self.terms.funding_spread; });
  cls.def_property_readonly("credit_index",
                            [](const CsaTermsHolder& self) { return index_object(self.terms.credit_index); });
  // The lambda names its return type because its two returns, None and a cast object, have
  // different C++ types and could not be deduced. The curve is wrapped in a new holder at each
  // read.
  cls.def_property_readonly(
      "funding_spread_curve",
      [](const CsaTermsHolder& self) -> py::object {
        if (!self.terms.funding_spread_curve) return py::none();
        return py::cast(ZeroRateCurveHolder{*self.terms.funding_spread_curve});
      },
      "The reusable zero-rate spread curve, or `None` when absent.");
  cls.def_property_readonly("funding_index",
                            [](const CsaTermsHolder& self) { return index_object(self.terms.funding_index); });
  cls.def_property_readonly("variation_margin",
                            [](const CsaTermsHolder& self) { return self.terms.variation_margin; });
  cls.def_property_readonly("counterparty_threshold",
                            [](const CsaTermsHolder& self) { return self.terms.counterparty_threshold; });
  cls.def_property_readonly("own_threshold", [](const CsaTermsHolder& self) { return self.terms.own_threshold; });
  cls.def_property_readonly("minimum_transfer_amount",
                            [](const CsaTermsHolder& self) { return self.terms.minimum_transfer_amount; });
  cls.def("__repr__", [](const CsaTermsHolder& self) { return csa_terms_repr(self.terms); });
}

// The margin items, only where margin is on: without it the amounts change no figure.
std::string margin_items(const CsaTerms& terms) {
  // Amounts given while margin is off are left out here, yet they stay stored and their properties
  // still return them. With margin on, all three are shown, zeros included.
  if (!terms.variation_margin) return "";
  return ", variation_margin=True, counterparty_threshold=" + plain_number_text(terms.counterparty_threshold) +
         ", own_threshold=" + plain_number_text(terms.own_threshold) +
         ", minimum_transfer_amount=" + plain_number_text(terms.minimum_transfer_amount);
}

}  // namespace

// Outside the unnamed namespace because the netting set's repr calls it too. Items do not follow
// the constructor's order: margin comes straight after the currency, and the credit index sits
// between credit spread and recovery. Optional pieces bring their own leading comma, so an absent
// one leaves no gap.
std::string csa_terms_repr(const CsaTerms& t) {
  const std::string credit_index = t.credit_index ? ", credit_index=" + t.credit_index->debug_string() : "";
  return "CsaTerms(collateral_index=" + t.collateral_index.debug_string() +
         ", collateral_currency=" + std::string(as_str(t.collateral_currency)) + margin_items(t) +
         ", credit_spread=" + plain_number_text(t.credit_spread) + credit_index +
         ", recovery=" + plain_number_text(t.recovery) + ", " + funding_items(t) + ")";
}

// The builder is local to this source file, so module setup reaches the class through this
// function.
void register_csa_terms(py::module_& scope) { build_csa_terms_class(scope); }

}  // namespace corvane
