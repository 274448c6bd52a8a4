#include "pricers/closedform/valuation_inputs.hpp"

#include <algorithm>

#include "pricers/exposure_list.hpp"
#include "rates/ad_curve_element.hpp"
#include "volatility/volatility_surface.hpp"

namespace corvane {

void ValuationInputs::add_curve(ADCurveElement& curve) {
  const auto held = [&](const Input& input) { return input.curve == &curve; };
  if (std::none_of(inputs_.begin(), inputs_.end(), held)) inputs_.push_back({&curve, nullptr});
}

void ValuationInputs::add_surface(VolatilitySurface& surface) {
  const auto held = [&](const Input& input) { return input.surface == &surface; };
  if (std::none_of(inputs_.begin(), inputs_.end(), held)) inputs_.push_back({nullptr, &surface});
}

void ValuationInputs::put_on_tape() const {
  for (const Input& input : inputs_) {
    if (input.curve != nullptr) {
      input.curve->put_factors_on_tape();
    } else {
      input.surface->put_pillars_on_tape();
    }
  }
}

void ValuationInputs::add_exposures(ExposureList& exposures) const {
  for (const Input& input : inputs_) {
    if (input.curve != nullptr) {
      exposures.add_curve(*input.curve);
    } else {
      exposures.add_surface(*input.surface);
    }
  }
}

}  // namespace corvane
