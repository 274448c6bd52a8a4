#include "pricers/closedform/pillar_exposures.hpp"

#include <cstddef>
#include <utility>

#include "rates/ad_curve_element.hpp"
#include "volatility/volatility_surface.hpp"

namespace corvane {

void PillarExposures::add_curve(const ADCurveElement& curve) {
  const std::vector<std::string>* labels = curve.pillar_label_list();
  if (labels == nullptr) return;
  const std::size_t before = exposures_.size();
  curve.add_pillar_exposures(exposures_);
  const std::size_t added = exposures_.size() - before;
  keys_.insert(keys_.end(), labels->begin(), labels->begin() + static_cast<std::ptrdiff_t>(added));
}

void PillarExposures::add_surface(const VolatilitySurface& surface) {
  const auto nodes = surface.pillars();
  if (!nodes) return;
  keys_.reserve(keys_.size() + nodes->size());
  exposures_.reserve(exposures_.size() + nodes->size());
  for (const auto& [label, node] : *nodes) {
    // adjoint() refuses a node that is not on this thread's tape.
    exposures_.push_back(v_part(node.adjoint()));
    keys_.push_back(label);
  }
}

SensitivityMap PillarExposures::to_map() && {
  return SensitivityMap().with_instrument_keys(std::move(keys_)).with_exposure(std::move(exposures_)).aggregate();
}

}  // namespace corvane
