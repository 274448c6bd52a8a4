/*
 * Reads and writes the cube's configuration through internal templates for volatility
 * configurations; the reader is also given the type's name as text.
 */
#include "volatility/volatility_cube_configuration.hpp"

#include "volatility/internal/volatility_configuration_record.hpp"

namespace corvane {

VolatilityCubeConfiguration VolatilityCubeConfiguration::read(RecordReader& r) {
  return internal::read_volatility_configuration<VolatilityCubeConfiguration>(r, "VolatilityCubeConfiguration");
}

JsonNode write_json(const VolatilityCubeConfiguration& configuration) {
  return internal::write_volatility_configuration(configuration);
}

}  // namespace corvane
