// The Python class SimulationConfiguration: a plain Monte Carlo simulation for a pricing
// context to build, read from dicts and JSON files.
#include "config/configuration_class.hpp"
#include "config/simulation_configuration_traits.hpp"
#include "lib/registration.hpp"

namespace corvane {

void register_simulation_configuration(py::module_& scope) {
  ConfigurationClass<SimulationConfigurationTraits>::build(scope);
}

}  // namespace corvane
