// The Python classes CurveConfiguration and CreditCurveConfiguration: the yield and
// credit curves a pricing context bootstraps, read from dicts and JSON files.
#include "config/configuration_class.hpp"
#include "config/curve_configuration_traits.hpp"
#include "lib/registration.hpp"

namespace corvane {

void register_curve_configuration(py::module_& scope) { ConfigurationClass<CurveConfigurationTraits>::build(scope); }
void register_credit_curve_configuration(py::module_& scope) {
  ConfigurationClass<CreditCurveConfigurationTraits>::build(scope);
}

}  // namespace corvane
