/*
 * Tests the surface's type tag alone, reading no volatility, and returns silently on Black. Any
 * other type throws, with `valued` used as the plural subject of the message's second half.
 */
#include "pricers/closedform/require_black_volatilities.hpp"

#include <string>

#include "utils/cv_error.hpp"
#include "volatility/volatility_surface.hpp"

namespace corvane {

void require_black_volatilities(const VolatilitySurface& surface, std::string_view valued) {
  const VolatilityType type = surface.volatility_type();
  if (type == VolatilityType::Black) return;
  throw CvError::invalid_value("Volatility surface for index " + surface.market_index().to_string() + " is quoted as " +
                               std::string(name(type)) + " volatilities; " + std::string(valued) +
                               " are valued with Black volatilities");
}

}  // namespace corvane
