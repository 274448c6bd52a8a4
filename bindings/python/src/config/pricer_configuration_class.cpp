// The Python class PricerConfiguration: which pricer and models value an instrument type,
// read from dicts and JSON files.
#include "config/configuration_class.hpp"
#include "config/pricer_configuration_traits.hpp"
#include "lib/registration.hpp"

namespace corvane {

void register_pricer_configuration(py::module_& scope) { ConfigurationClass<PricerConfigurationTraits>::build(scope); }

}  // namespace corvane
