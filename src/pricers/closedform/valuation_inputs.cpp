#include "pricers/closedform/valuation_inputs.hpp"

#include <cstddef>

#include "pricers/sensitivity_list.hpp"
#include "rates/ad_curve_element.hpp"
#include "volatility/volatility_surface.hpp"

namespace corvane {

template <class Visit>
void ValuationInputs::for_each(Visit visit) const {
  for (std::size_t i = 0; i < count_ && i < kInPlace; ++i) visit(in_place_[i]);
  for (const Input& input : more_) visit(input);
}

void ValuationInputs::add(Input input) {
  if (count_ < kInPlace) {
    in_place_[count_] = input;
  } else {
    more_.push_back(input);
  }
  ++count_;
}

void ValuationInputs::add_curve(ADCurveElement& curve) {
  bool held = false;
  for_each([&](const Input& input) { held = held || input.curve == &curve; });
  if (!held) add({&curve, nullptr});
}

void ValuationInputs::add_surface(VolatilitySurface& surface) {
  bool held = false;
  for_each([&](const Input& input) { held = held || input.surface == &surface; });
  if (!held) add({nullptr, &surface});
}

void ValuationInputs::put_on_tape() const {
  for_each([](const Input& input) {
    if (input.curve != nullptr) {
      input.curve->put_factors_on_tape();
    } else {
      input.surface->put_pillars_on_tape();
    }
  });
}

void ValuationInputs::add_sensitivities(SensitivityList& sensitivities) const {
  // No room reserved up front: the list grows by a whole curve at a time and starts from
  // the room its thread kept, so counting the labels first would cost more than it saves.
  for_each([&](const Input& input) {
    if (input.curve != nullptr) {
      sensitivities.add_curve(*input.curve);
    } else {
      sensitivities.add_surface(*input.surface);
    }
  });
}

}  // namespace corvane
