// The Python class DiscountCurve: discount factors, forward rates, nodes and pillars of a
// bootstrapped curve, as plain floats and DataFrames.
#include <pybind11/pybind11.h>

#include <string>

#include "conv/corvane_error.hpp"
#include "conv/dataframe.hpp"
#include "conv/extract_dates.hpp"
#include "conv/extract_enums.hpp"
#include "conv/holders.hpp"
#include "enums/enum_traits.hpp"
#include "explore/discount_curve_view.hpp"
#include "ad/tape_scopes.hpp"
#include "enums/enum_class.hpp"
#include "lib/registration.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

constexpr const char* kName = "DiscountCurve";

// Sets the pattern for the methods here: take read access, convert the arguments, pause recording,
// then ask the curve and strip the result to a plain double. The access object lives until the
// return, so it covers the conversions as well as the calculation.
double discount_factor(const DiscountCurveView& self, py::handle date) {
  const auto access = self.bound.read(kName);
  const Date at = extract_date(date, "date");
  const RecordingPause pause;  // after the conversions, which may run the caller's code
  return self.curve->discount_factor(at).value();
}

// Conversions in the order compounding, frequency, start, end: the first bad one is reported.
double forward_rate(const DiscountCurveView& self, py::handle start, py::handle end, py::handle compounding,
                    py::handle frequency) {
  const auto access = self.bound.read(kName);
  // None selects the default, so forward_rate(start, end) uses Simple and Annual. Each argument
  // falls back separately: giving only a compounding still leaves the frequency at Annual.
  const Compounding rule = compounding.is_none() ? Compounding::Simple : extract_compounding(compounding);
  const Frequency per_year = frequency.is_none() ? Frequency::Annual : extract_frequency(frequency);
  const Date from = extract_date(start, "start");
  const Date to = extract_date(end, "end");
  const RecordingPause pause;
  return self.curve->forward_rate(from, to, rule, per_year).value();
}

// Copies the nodes into two parallel lists, one row per node in the curve's own order. If the
// curve offers no nodes, the lists stay empty and the caller gets a DataFrame with both columns
// and no rows instead of an error.
py::object nodes(const DiscountCurveView& self) {
  const auto access = self.bound.read(kName);
  py::list dates, discount_factors;
  // The lambda ends the pause as soon as the nodes are fetched, so the Python strings, floats and
  // DataFrame are built after it is over.
  const auto curve_nodes = [&] {
    const RecordingPause pause;
    return self.curve->nodes();
  }();
  if (curve_nodes) {
    for (const auto& [date, discount] : *curve_nodes) {
      dates.append(py::str(date.to_string()));
      discount_factors.append(py::float_(discount.value()));
    }
  }
  return dataframe({{"date", dates}, {"discount_factor", discount_factors}});
}

// Works like nodes, with the pillar's label in place of a date: the pause covers only the fetch,
// and a curve without pillars gives an empty two-column DataFrame.
py::object pillars(const DiscountCurveView& self) {
  const auto access = self.bound.read(kName);
  py::list labels, values;
  const auto curve_pillars = [&] {
    const RecordingPause pause;
    return self.curve->pillars();
  }();
  if (curve_pillars) {
    for (const auto& [label, value] : *curve_pillars) {
      labels.append(py::str(label));
      values.append(py::float_(value.value()));
    }
  }
  return dataframe({{"label", labels}, {"value", values}});
}

void build_discount_curve_class(py::module_& scope) {
  py::options options;
  options.disable_function_signatures();
  py::class_<DiscountCurveView> cls(scope, kName, "A bootstrapped discount curve, as constructed by the pricing context.",
                                    py::is_final());
  forbid_weak_references(cls);
  forbid_construction(cls);  // views come only from a context's curve and curves
  cls.def("discount_factor", &discount_factor, py::arg("date"),
          "discount_factor(self, date)\n--\n\nDiscount factor at a date.");
  // The defaults are None and not enum objects because pybind11 converts default values while def
  // runs; this way the Compounding and Frequency classes need not be registered yet. forward_rate
  // fills in the real defaults.
  cls.def("forward_rate", &forward_rate, py::arg("start"), py::arg("end"), py::arg("compounding") = py::none(),
          py::arg("frequency") = py::none(),
          "forward_rate(self, start, end, compounding=None, frequency=None)\n--\n\n"
          "Forward rate between two dates (default Simple / Annual).");
  cls.def("nodes", &nodes,
          "nodes(self)\n--\n\nCurve nodes as a DataFrame with columns `date` and `discount_factor`.");
  cls.def("pillars", &pillars,
          "pillars(self)\n--\n\nCurve pillars (bootstrap instruments) as a DataFrame with columns\n`label` and `value`.");
  // Returns a new holder with a copy of the index, so the Python object does not depend on the
  // view staying alive. The classes for the index and date holders must be registered by the time
  // these properties are read, not when they are defined.
  cls.def_property_readonly(
      "market_index",
      [](const DiscountCurveView& self) {
        const auto access = self.bound.read(kName);
        return MarketIndexHolder{self.market_index};
      },
      "Market index the curve discounts.");
  cls.def_property_readonly(
      "reference_date",
      [](const DiscountCurveView& self) {
        const auto access = self.bound.read(kName);
        return DateHolder{self.curve->reference_date()};
      },
      "Curve reference date.");
  cls.def_property_readonly(
      "day_counter",
      [](const DiscountCurveView& self) {
        const auto access = self.bound.read(kName);
        // Translates through the traits' core table: a core Thirty360US becomes
        // DayCounter.Thirty360US, position 3 in Python.
        return EnumClass<DayCounterTraits>::from_core(self.curve->day_counter());
      },
      "Day count convention of the curve, if available.");
  // Even the text form takes read access first, so printing a view follows the same access rule as
  // reading a rate from it.
  cls.def("__repr__", [](const DiscountCurveView& self) {
    const auto access = self.bound.read(kName);
    return "DiscountCurve(market_index='" + self.market_index.to_string() + "')";
  });
}
}  // namespace

// The builder has internal linkage, so this is the entry point by which the module adds the class.
void register_discount_curve(py::module_& scope) { build_discount_curve_class(scope); }

}  // namespace corvane
