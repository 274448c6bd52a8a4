/*
 * Reading and writing both delegate to the helpers shared by volatility configurations, so the
 * record's form is settled there; only the reader is given the type's name.
 */
#include "volatility/volatility_surface_configuration.hpp"

#include "volatility/internal/volatility_configuration_record.hpp"

namespace corvane {

VolatilitySurfaceConfiguration VolatilitySurfaceConfiguration::read(RecordReader& r) {
  return internal::read_volatility_configuration<VolatilitySurfaceConfiguration>(r, "VolatilitySurfaceConfiguration");
}

JsonNode write_json(const VolatilitySurfaceConfiguration& configuration) {
  return internal::write_volatility_configuration(configuration);
}

}  // namespace corvane
