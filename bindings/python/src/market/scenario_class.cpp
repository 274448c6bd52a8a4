// The Python class Scenario: a shock on the quotes selected by a full identifier or a
// partial segment selector, applied by a pricing context to its copy of the quotes.
#include <pybind11/pybind11.h>

#include <string>

#include "enums/enum_class.hpp"
#include "conv/extract_enums.hpp"
#include "conv/python_text.hpp"
#include "conv/record_conversion.hpp"
#include "enums/enum_traits.hpp"
#include "lib/registration.hpp"
#include "market/market_holders.hpp"
#include "utils/number_text.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

// The text contains an em dash written as an escape. CPython decodes docstrings as UTF-8, so the
// compiler's execution character set must be UTF-8 as well.
constexpr const char* kScenarioDoc =
    "Scenario(target, shock, scenario_type=None)\n--\n\n"
    "A shock applied to one or more quotes before bootstrapping.\n\n"
    "The target is either a full quote identifier (`\"OIS_USD_SOFR_1Y\"`) or a\n"
    "partial underscore-separated selector matched against the identifier\n"
    "segments of every quote (`\"SOFR\"` shocks all SOFR quotes \u2014 a parallel\n"
    "shift; `\"Swaption_USD\"` shocks the USD swaption vol slide).\n\n"
    "```python\n"
    "bump_all_sofr = cv.Scenario(\"SOFR\", 0.0001, cv.ScenarioType.Absolute)\n"
    "bump_1y_pillar = cv.Scenario(\"OIS_USD_SOFR_1Y\", 0.0001)  # Absolute default\n"
    "scale_vols = cv.Scenario(\"Swaption_USD\", 0.10, \"Relative\")\n"
    "```";

// Binds a class that Python code cannot alter after construction: target, shock and scenario_type
// are properties without setters. A changed shock therefore needs a new Scenario.
void build_scenario_class(py::module_& scope) {
  py::options options;
  options.disable_function_signatures();
  py::class_<ScenarioHolder> cls(scope, "Scenario", kScenarioDoc, py::is_final());
  forbid_weak_references(cls);
  cls.def(py::init([](py::str target, double shock, py::handle scenario_type) {
            // Leaving scenario_type out and passing None mean the same thing, Absolute. Anything
            // else goes through extract_scenario_type; the class docstring shows both an enum
            // member and the text "Relative". The type is settled before the target is converted,
            // so a bad type is reported first.
            const ScenarioType type = scenario_type.is_none() ? ScenarioType::Absolute
                                                              : extract_scenario_type(scenario_type);
            return ScenarioHolder{Scenario(utf8_text(target), shock, type)};
          }),
          py::arg("target"), py::arg("shock"), py::arg("scenario_type") = py::none());
  // The dict is read directly into the core Scenario, without passing through the constructor
  // lambda above, so its default for scenario_type comes from the record conversion and not from
  // that lambda.
  cls.def_static(
      "from_dict", [](py::handle obj) { return ScenarioHolder{from_py_argument<Scenario>(obj, "scenario", "Scenario.from_dict()")}; }, py::arg("obj"),
      "from_dict(obj)\n--\n\n"
      "Builds a scenario from a dict\n`{\"target\": ..., \"shock\": ..., \"scenario_type\": ...}`.");
  cls.def_property_readonly(
      "target", [](const ScenarioHolder& s) { return s.value.target(); },
      "Quote identifier or partial (segment) selector.");
  cls.def_property_readonly(
      "shock", [](const ScenarioHolder& s) { return s.value.shock(); }, "Shock size.");
  cls.def_property_readonly(
      "scenario_type",
      [](const ScenarioHolder& s) { return EnumClass<ScenarioTypeTraits>::from_core(s.value.scenario_type()); },
      "How the shock is applied.");
  // The type's text comes from the core's `name` function, not from the Python enum, and stands
  // without quotes, while the target is quoted. The shock goes through plain_number_text, so its
  // format is decided there.
  cls.def("__repr__", [](const ScenarioHolder& s) {
    return "Scenario(target='" + s.value.target() + "', shock=" + plain_number_text(s.value.shock()) +
           ", scenario_type=" + std::string(name(s.value.scenario_type())) + ")";
  });
}
}  // namespace

void register_scenario(py::module_& scope) { build_scenario_class(scope); }

}  // namespace corvane
