/*
 * Collects labelled derivatives into parallel vectors and folds them into one map. keys_ and
 * exposures_ share an index, while order_ lists those indices by label and is re-merged after each
 * add, so to_map needs a single pass. Surface adjoints are read during the add, so the backward
 * sweep must already have run.
 */
#include "pricers/closedform/pillar_exposures.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "rates/ad_curve_element.hpp"
#include "volatility/volatility_surface.hpp"

namespace corvane {

void PillarExposures::add_curve(const ADCurveElement& curve) {
  const std::vector<std::string>* labels = curve.pillar_label_list();
  if (labels == nullptr) return;
  const std::size_t before = keys_.size();
  curve.add_pillar_exposures(exposures_);
  const std::size_t added = std::min(exposures_.size() - before, labels->size());
  for (std::size_t i = 0; i < added; ++i) keys_.push_back(&(*labels)[i]);
  // Exposures beyond the labels are cut, so index i means the same pillar in both vectors.
  exposures_.resize(keys_.size());
  const std::size_t merged = order_.size();
  for (const std::size_t i : curve.sorted_label_order()) {
    if (i < added) order_.push_back(before + i);
  }
  merge_from(merged);
}

void PillarExposures::merge_from(std::size_t first) {
  const auto by_label = [&](std::size_t a, std::size_t b) { return *keys_[a] < *keys_[b]; };
  // The merge is stable, so equal labels stay in the order added.
  std::inplace_merge(order_.begin(), order_.begin() + static_cast<std::ptrdiff_t>(first), order_.end(), by_label);
}

void PillarExposures::add_surface(const VolatilitySurface& surface) {
  auto nodes = surface.pillars();
  if (!nodes) return;
  // Growing surface_nodes_ moves the inner vectors without relocating their strings, so borrowed
  // label pointers stay valid.
  const std::vector<std::pair<std::string, Dual>>& held = surface_nodes_.emplace_back(std::move(*nodes));
  keys_.reserve(keys_.size() + held.size());
  exposures_.reserve(exposures_.size() + held.size());
  const std::size_t before = keys_.size();
  for (const auto& [label, node] : held) {
    // adjoint() refuses a node that is not on this thread's tape.
    exposures_.push_back(v_part(node.adjoint()));
    keys_.push_back(&label);
  }
  const std::size_t merged = order_.size();
  for (std::size_t i = before; i < keys_.size(); ++i) order_.push_back(i);
  std::stable_sort(order_.begin() + static_cast<std::ptrdiff_t>(merged), order_.end(),
                   [&](std::size_t a, std::size_t b) { return *keys_[a] < *keys_[b]; });
  merge_from(merged);
}

SensitivityMap PillarExposures::to_map() && {
  std::vector<std::string> labels;
  std::vector<double> sums;
  labels.reserve(order_.size());
  sums.reserve(order_.size());
  for (const std::size_t i : order_) {
    // Equal labels are adjacent here: 1Y 0.5, 1Y 0.25, 2Y 1.0 gives 1Y 0.75, 2Y 1.0.
    if (labels.empty() || labels.back() != *keys_[i]) {
      labels.push_back(*keys_[i]);
      sums.push_back(0.0);
    }
    sums.back() += exposures_[i];
  }
  return SensitivityMap().with_instrument_keys(std::move(labels)).with_exposure(std::move(sums));
}

}  // namespace corvane
