/*
 * Collects adjoints into two parallel vectors, one of labels and one of exposures, matched by
 * position. The add methods read adjoints as they stand, so the backward sweep must come first.
 * Handing out the map moves both vectors away, which ends the collection.
 */
#include "pricers/pillar_exposures.hpp"

#include <utility>

#include "quotes/fx_store.hpp"
#include "rates/ad_curve_element.hpp"
#include "utils/cv_error.hpp"
#include "volatility/volatility_surface.hpp"

namespace corvane {

void PillarExposures::add_input(std::string label, const Dual& input) {
  if (!input.has_node()) throw CvError::node_not_indexed();
  labels_.push_back(std::move(label));
  exposures_.push_back(v_part(input.adjoint()));
}

void PillarExposures::add_curve(const ADCurveElement& curve) {
  const std::vector<std::string>* labels = curve.pillar_label_list();
  if (labels == nullptr) return;
  // With 5 pairs already held, 10 labels and 8 values, the exposures grow to 13, so count is 8 and
  // the last two labels are dropped.
  const std::size_t first = exposures_.size();
  curve.add_pillar_exposures(exposures_);
  // add_pillar_exposures stops at the shorter of labels and values; pair what it gave.
  const std::size_t count = exposures_.size() - first;
  labels_.insert(labels_.end(), labels->begin(), labels->begin() + static_cast<std::ptrdiff_t>(count));
}

void PillarExposures::add_surface(const VolatilitySurface& surface) {
  auto pillars = surface.pillars();
  if (!pillars) return;
  for (auto& [label, node] : *pillars) add_input(std::move(label), node);
}

void PillarExposures::add_fx_rates(const FxStore& store) {
  for (auto& [label, rate] : store.pillars()) {
    labels_.push_back(std::move(label));
    // Unlike add_input, a rate without a node does not throw.
    exposures_.push_back(rate.has_node() ? v_part(rate.adjoint()) : 0.0);
  }
}

SensitivityMap PillarExposures::aggregated() && {
  return SensitivityMap().with_instrument_keys(std::move(labels_)).with_exposure(std::move(exposures_)).aggregate();
}

}  // namespace corvane
