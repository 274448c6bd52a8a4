// The Python class Period: a frozen holder of one core Period. Equal lengths and units make
// equal periods (twelve months is not one year); periods are not hashable.
#include <pybind11/pybind11.h>

#include <string>

#include "conv/corvane_error.hpp"
#include "conv/extract_dates.hpp"
#include "conv/extract_enums.hpp"
#include "conv/holders.hpp"
#include "conv/python_text.hpp"
#include "enums/enum_traits.hpp"
#include "lib/registration.hpp"
#include "time/time_arguments.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

// Binds the Python class Period to PeriodHolder, which wraps one core Period. A period can be made
// from a length and unit, from text or from a Frequency, and the properties and frequency() read
// it back as Python values. Enum values cross between Python and the core through EnumClass, with
// to_core on the way in and from_core on the way out. No method bound here changes a holder.
constexpr const char* kPeriodDoc =
    "Period(length, units)\n--\n\n"
    "A financial period such as `5Y`, `6M` or `1Y6M`.\n\n"
    "Wherever the bindings expect a period, a `Period` or its string form may be passed.";

void build_period_class(py::module_& scope) {
  py::options options;
  options.disable_function_signatures();
  py::class_<PeriodHolder> cls(scope, "Period", kPeriodDoc, py::is_final());
  cls.def(py::init([](py::handle length, py::handle units) {
            // The length is converted first, so it is the error reported when both arguments are
            // bad.
            const auto n = int_argument<std::int32_t>(length, "length");
            return PeriodHolder{Period(n, extract_time_unit(units))};
          }),
          py::arg("length"), py::arg("units"));
  cls.def_static("parse", [](py::str s) { return PeriodHolder{parse_period_text(utf8_text(s))}; }, py::arg("s"),
                 "parse(s)\n--\n\nParses a period string such as \"5Y\", \"6M\" or \"1Y6M\".");
  cls.def_static(
      "from_frequency",
      [](const EnumValue<FrequencyTraits>& freq) {
        // from_frequency gives an empty optional for a frequency that no period can express. It
        // must be tested before it is dereferenced, and the caller sees a CorvaneError.
        const auto period = Period::from_frequency(EnumClass<FrequencyTraits>::to_core(freq.position));
        if (!period) throw CorvaneError::new_err("frequency has no period equivalent");
        return PeriodHolder{*period};
      },
      py::arg("freq"), "from_frequency(freq)\n--\n\nBuilds the period equivalent to a [`Frequency`].");
  cls.def_property_readonly("length", [](const PeriodHolder& p) { return p.value.length(); });
  cls.def_property_readonly(
      "units", [](const PeriodHolder& p) { return EnumClass<TimeUnitTraits>::from_core(p.value.units()); });
  cls.def(
      "frequency", [](const PeriodHolder& p) { return EnumClass<FrequencyTraits>::from_core(p.value.frequency()); },
      "frequency(self)\n--\n\nThe [`Frequency`] equivalent of this period.");
  cls.def("__str__", [](const PeriodHolder& p) { return p.value.to_string(); });
  cls.def("__repr__", [](const PeriodHolder& p) { return "Period('" + p.value.to_string() + "')"; });
  // Text is not converted, so comparing a Period with "6M" gives False. Binding __eq__ without
  // __hash__ makes pybind11 set __hash__ to None, which is what keeps periods out of sets and dict
  // keys. Python derives != from this method, and no ordering is bound, so < raises TypeError.
  cls.def("__eq__", [](const PeriodHolder& a, py::handle b) -> py::object {
    const PeriodHolder* other = held<PeriodHolder>(b);
    if (other == nullptr) return py::reinterpret_borrow<py::object>(Py_NotImplemented);
    return py::bool_(a.value == other->value);
  });
}
}  // namespace

void register_period(py::module_& scope) { build_period_class(scope); }

}  // namespace corvane
