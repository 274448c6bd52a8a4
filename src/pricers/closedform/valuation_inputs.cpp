#include "pricers/closedform/valuation_inputs.hpp"

#include <algorithm>
#include <cstddef>

#include "pricers/exposure_list.hpp"
#include "rates/ad_curve_element.hpp"
#include "volatility/volatility_surface.hpp"

namespace corvane {

void ValuationInputs::add(Input input) {
  // Two curves and a surface, or a few more: one allocation rather than one per input.
  if (inputs_.empty()) inputs_.reserve(4);
  inputs_.push_back(input);
}

void ValuationInputs::add_curve(ADCurveElement& curve) {
  const auto held = [&](const Input& input) { return input.curve == &curve; };
  if (std::none_of(inputs_.begin(), inputs_.end(), held)) add({&curve, nullptr});
}

void ValuationInputs::add_surface(VolatilitySurface& surface) {
  const auto held = [&](const Input& input) { return input.surface == &surface; };
  if (std::none_of(inputs_.begin(), inputs_.end(), held)) add({nullptr, &surface});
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
  std::size_t labels = 0;
  for (const Input& input : inputs_) {
    const auto& table = input.curve != nullptr ? input.curve->label_table() : input.surface->label_table();
    if (table) labels += table->size();
  }
  // A spot and the FX rates a pricer may add after these: a few entries more.
  exposures.reserve(labels + 4);
  for (const Input& input : inputs_) {
    if (input.curve != nullptr) {
      exposures.add_curve(*input.curve);
    } else {
      exposures.add_surface(*input.surface);
    }
  }
}

}  // namespace corvane
