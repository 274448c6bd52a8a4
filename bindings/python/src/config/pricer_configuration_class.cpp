// The Python class PricerConfiguration: which pricer and models value an instrument type,
// read from dicts and JSON files.
#include "config/configuration_class.hpp"
#include "config/pricer_configuration_traits.hpp"
#include "lib/class_registry.hpp"

namespace corvane {
namespace {

const ClassRegistration pricer_configuration_registration{
    "PricerConfiguration", [](py::module_& scope) { ConfigurationClass<PricerConfigurationTraits>::build(scope); }};

}  // namespace
}  // namespace corvane
