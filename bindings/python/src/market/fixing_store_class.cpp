// The Python class FixingStore: historical fixings by index and date, grown by `add`.
#include <pybind11/pybind11.h>

#include <string>

#include "enums/enum_class.hpp"
#include "conv/dataframe.hpp"
#include "conv/extract_dates.hpp"
#include "conv/extract_market_index.hpp"
#include "conv/record_conversion.hpp"
#include "conv/text_argument.hpp"
#include "lib/registration.hpp"
#include "market/market_holders.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

// Builds two parallel lists, one entry per fixing, in the order in which the store iterates them.
// Dates become text and values floats, and the frame is new on each call, so changing it in Python
// leaves the store as it was.
py::object fixings_dataframe(const FixingStoreHolder& store, py::handle index) {
  const auto& fixings = store.value.fixings(extract_market_index(index));
  // A py::list made with a size starts with empty slots, so each slot must be filled before the
  // list reaches Python. The counter i moves in step with the loop for that reason.
  py::list dates(fixings.size()), values(fixings.size());
  std::size_t i = 0;
  for (const auto& [date, value] : fixings) {
    dates[i] = py::str(date.to_string());
    values[i] = py::float_(value);
    ++i;
  }
  return dataframe({{"date", dates}, {"value", values}});
}

void build_fixing_store_class(py::module_& scope) {
  // Each method docstring carries its own signature followed by a `--` line, the form CPython
  // reads as a text signature, so pybind11's generated signatures are switched off. The previous
  // setting returns when `options` goes out of scope.
  py::options options;
  options.disable_function_signatures();
  py::class_<FixingStoreHolder> cls(scope, "FixingStore", "FixingStore()\n--\n\nHistorical index fixings.",
                                    py::is_final());
  forbid_weak_references(cls);
  cls.def(py::init([] { return FixingStoreHolder{}; }));
  // FixingStore is read directly from the record, with no intermediate list of rows; from_json
  // below does the same from a file.
  cls.def_static(
      "from_dict", [](py::handle obj) { return FixingStoreHolder{from_py_argument<FixingStore>(obj, "fixings", "FixingStore.from_dict()")}; },
      py::arg("obj"), "from_dict(obj)\n--\n\nBuilds a fixing store from a dict.");
  cls.def_static(
      "from_json",
      [](const TextArgument& path) { return FixingStoreHolder{from_json_file<FixingStore>(path.text, "fixings")}; },
      py::arg("path"), "from_json(path)\n--\n\nLoads a fixing store from a JSON file.");
  cls.def(
      "add",
      [](FixingStoreHolder& s, py::handle index, py::handle date, double value) {
        // The index is converted in its own statement because C++ leaves the evaluation order of
        // call arguments open. With both arguments bad, the index is the one reported. Both
        // conversions finish before add_fixing runs, so a refused argument leaves the store
        // unchanged.
        const MarketIndex market_index = extract_market_index(index);
        s.value.add_fixing(market_index, extract_date(date, "date"), value);
      },
      py::arg("index"), py::arg("date"), py::arg("value"),
      "add(self, index, date, value)\n--\n\nAdds or replaces a fixing.");
  cls.def(
      "fixing",
      [](const FixingStoreHolder& s, py::handle index, py::handle date) {
        const MarketIndex market_index = extract_market_index(index);
        return s.value.fixing(market_index, extract_date(date, "date"));
      },
      py::arg("index"), py::arg("date"), "fixing(self, index, date)\n--\n\nReturns one historical fixing.");
  cls.def("to_dataframe", &fixings_dataframe, py::arg("index"),
          "to_dataframe(self, index)\n--\n\n"
          "All fixings for an index as a DataFrame with `date` and `value` columns.");
  cls.def("__repr__", [](const FixingStoreHolder&) { return std::string("FixingStore(...)"); });
}
}  // namespace

void register_fixing_store(py::module_& scope) { build_fixing_store_class(scope); }

}  // namespace corvane
