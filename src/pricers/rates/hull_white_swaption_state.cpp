/*
 * Extends the base state's factor registration with the volatility cubes, sorted so that the
 * tape's leaves come in a repeatable order.
 */
#include "pricers/rates/hull_white_swaption_state.hpp"

#include "indices/market_element.hpp"

namespace corvane {

void HullWhiteSwaptionState::put_pillars_on_tape() {
  if (!market_data()) return;
  put_factors_on_tape();
  for (const VolatilityCubeElement* element : sorted_elements(market_data()->constructed_elements.volatility_cubes)) {
    element->cube_mut().put_pillars_on_tape();
  }
}

}  // namespace corvane
