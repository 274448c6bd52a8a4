/*
 * Gathers labels and adjoints side by side, then joins them to the pillars' map. Adjoints are read
 * as inputs are added, so the reverse sweep must have run by then.
 */
#include "pricers/input_exposures.hpp"

#include <utility>

#include "quotes/fx_store.hpp"
#include "utils/cv_error.hpp"

namespace corvane {

void InputExposures::add_input(std::string label, const Dual& input) {
  if (!input.has_node()) throw CvError::node_not_indexed();
  labels_.push_back(std::move(label));
  exposures_.push_back(v_part(input.adjoint()));
}

void InputExposures::add_fx_rates(const FxStore& store) {
  for (auto& [label, rate] : store.pillars()) {
    labels_.push_back(std::move(label));
    exposures_.push_back(rate.has_node() ? v_part(rate.adjoint()) : 0.0);
  }
}

SensitivityMap InputExposures::merged_into(SensitivityMap pillars) && {
  // With nothing gathered the map goes back as it came, not aggregated again.
  if (labels_.empty()) return pillars;
  // Read before take_instrument_keys, which is called on pillars as an rvalue and may leave it
  // spent.
  std::vector<double> exposures = pillars.exposure();
  std::vector<std::string> labels = std::move(pillars).take_instrument_keys();
  labels.insert(labels.end(), std::make_move_iterator(labels_.begin()), std::make_move_iterator(labels_.end()));
  exposures.insert(exposures.end(), exposures_.begin(), exposures_.end());
  return SensitivityMap().with_instrument_keys(std::move(labels)).with_exposure(std::move(exposures)).aggregate();
}

}  // namespace corvane
