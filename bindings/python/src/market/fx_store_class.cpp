// The Python class FxStore: FX spot rates, grown by `add`, answering direct, inverse and
// chained rates as plain floats.
#include <pybind11/pybind11.h>

#include <string>
#include <vector>

#include "enums/enum_class.hpp"
#include "conv/extract_enums.hpp"
#include "conv/record_conversion.hpp"
#include "conv/text_argument.hpp"
#include "lib/registration.hpp"
#include "market/market_holders.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

void build_fx_store_class(py::module_& scope) {
  py::options options;
  // The docstrings below spell out their signatures themselves, so the generated ones would only
  // appear twice.
  options.disable_function_signatures();
  py::class_<FxStoreHolder> cls(scope, "FxStore",
                                "FxStore()\n--\n\n"
                                "FX spot rates. Records are `{\"base\": \"CLP\", \"quote\": \"USD\", \"rate\": 0.00111}`,\n"
                                "meaning 1 base = rate quote.",
                                py::is_final());
  forbid_weak_references(cls);
  cls.def(py::init([] { return FxStoreHolder{}; }));
  // The input is first converted to a vector of FxRateRecord, and from_records then builds the
  // store from it. RecordForm::List goes with the top-level shape, which is a list of records and
  // not a dict. from_json ends in the same from_records step.
  cls.def_static(
      "from_dict",
      [](py::handle obj) {
        return FxStoreHolder{FxStore::from_records(
            from_py_argument<std::vector<FxRateRecord>>(obj, "fx rates", "FxStore.from_dict()", RecordForm::List))};
      },
      py::arg("obj"), "from_dict(obj)\n--\n\nBuilds an FX store from a list of rate records.");
  cls.def_static(
      "from_json",
      [](const TextArgument& path) {
        return FxStoreHolder{FxStore::from_records(from_json_file<std::vector<FxRateRecord>>(path.text, "fx rates"))};
      },
      py::arg("path"), "from_json(path)\n--\n\nLoads FX rate records from a JSON file (a list of records).");
  cls.def(
      "add",
      [](FxStoreHolder& s, py::handle base, py::handle quote, double rate) {
        // Converting base on its own line fixes which error comes first, since C++ may evaluate
        // call arguments in either order. The direction matters: base CLP, quote USD and rate
        // 0.00111 mean that 1000 CLP are worth 1.11 USD.
        const Currency base_currency = extract_currency(base);
        s.value.add_fx_rate(base_currency, extract_currency(quote), rate);
      },
      py::arg("base"), py::arg("quote"), py::arg("rate"),
      "add(self, base, quote, rate)\n--\n\nAdds a spot rate: 1 `base` = `rate` `quote`.");
  // The arguments read as in `add`: the answer is the amount of quote that one unit of base buys.
  // If CLP to USD is 0.00111, the inverse question, USD to CLP, stands for 1 / 0.00111, about
  // 900.9.
  cls.def(
      "rate",
      [](const FxStoreHolder& s, py::handle base, py::handle quote) {
        const Currency base_currency = extract_currency(base);
        // `.value()` unwraps the store's answer, so Python receives a number and not the core's
        // own type.
        return s.value.get_fx_rate(base_currency, extract_currency(quote)).value();
      },
      py::arg("base"), py::arg("quote"), "rate(self, base, quote)\n--\n\nReturns a direct, inverse, or triangulated FX rate.");
  // The text is fixed and shows neither the rates nor their count.
  cls.def("__repr__", [](const FxStoreHolder&) { return std::string("FxStore(...)"); });
}
}  // namespace

void register_fx_store(py::module_& scope) { build_fx_store_class(scope); }

}  // namespace corvane
