// The Python class Period: the core Period bound directly. Equal lengths and units make
// equal periods (twelve months is not one year); periods are not hashable.
#include <pybind11/pybind11.h>

#include <string>

#include "conv/corvane_error.hpp"
#include "enums/enum_specs.hpp"
#include "lib/class_registry.hpp"
#include "time/time_arguments.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

constexpr const char* kPeriodDoc =
    "Period(length, units)\n--\n\n"
    "A financial period such as `5Y`, `6M` or `1Y6M`.\n\n"
    "Wherever the bindings expect a period, a `Period` or its string form may be passed.";

void build_period_class(py::module_& scope) {
  py::options options;
  options.disable_function_signatures();
  py::class_<Period> cls(scope, "Period", kPeriodDoc, py::is_final());
  cls.def(py::init([](py::handle length, py::handle units) {
            const auto n = int_argument<std::int32_t>(length, "length");
            return Period(n, EnumClass<TimeUnitSpec>::extract_core(units));
          }),
          py::arg("length"), py::arg("units"));
  cls.def_static("parse", [](py::str s) { return parse_period_text(s); }, py::arg("s"),
                 "parse(s)\n--\n\nParses a period string such as \"5Y\", \"6M\" or \"1Y6M\".");
  cls.def_static(
      "from_frequency",
      [](const EnumValue<FrequencySpec>& freq) {
        const auto period = Period::from_frequency(EnumClass<FrequencySpec>::to_core(freq.position));
        if (!period) throw CorvaneError::new_err("frequency has no period equivalent");
        return *period;
      },
      py::arg("freq"), "from_frequency(freq)\n--\n\nBuilds the period equivalent to a [`Frequency`].");
  cls.def_property_readonly("length", &Period::length);
  cls.def_property_readonly("units", [](const Period& p) { return EnumClass<TimeUnitSpec>::from_core(p.units()); });
  cls.def(
      "frequency", [](const Period& p) { return EnumClass<FrequencySpec>::from_core(p.frequency()); },
      "frequency($self)\n--\n\nThe [`Frequency`] equivalent of this period.");
  cls.def("__str__", &Period::to_string);
  cls.def("__repr__", [](const Period& p) { return "Period('" + p.to_string() + "')"; });
  cls.def("__eq__", [](const Period& a, py::handle b) -> py::object {
    if (!py::isinstance<Period>(b)) return py::reinterpret_borrow<py::object>(Py_NotImplemented);
    return py::bool_(a == b.cast<const Period&>());
  });
}

const ClassRegistration period_registration{"Period", &build_period_class};

}  // namespace
}  // namespace corvane
