// The Python classes VolatilitySurfaceConfiguration and VolatilityCubeConfiguration: the
// surfaces and cubes a pricing context builds from its quotes, read from dicts and JSON files.
#include "config/configuration_class.hpp"
#include "config/volatility_configuration_traits.hpp"
#include "lib/registration.hpp"

namespace corvane {

void register_volatility_surface_configuration(py::module_& scope) {
  ConfigurationClass<VolatilitySurfaceConfigurationTraits>::build(scope);
}
void register_volatility_cube_configuration(py::module_& scope) {
  ConfigurationClass<VolatilityCubeConfigurationTraits>::build(scope);
}

}  // namespace corvane
