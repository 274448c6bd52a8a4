// The Python classes CurveConfiguration and CreditCurveConfiguration: the yield and
// credit curves a pricing context bootstraps, read from dicts and JSON files.
#include "config/configuration_class.hpp"
#include "config/curve_configuration_traits.hpp"
#include "lib/class_registry.hpp"

namespace corvane {
namespace {

const ClassRegistration curve_configuration_registration{
    "CurveConfiguration", [](py::module_& scope) { ConfigurationClass<CurveConfigurationTraits>::build(scope); }};
const ClassRegistration credit_curve_configuration_registration{
    "CreditCurveConfiguration",
    [](py::module_& scope) { ConfigurationClass<CreditCurveConfigurationTraits>::build(scope); }};

}  // namespace
}  // namespace corvane
