#include "pricers/exposure_list.hpp"

#include <algorithm>
#include <cstddef>
#include <numeric>

#include "quotes/fx_store.hpp"
#include "rates/ad_curve_element.hpp"
#include "utils/cv_error.hpp"
#include "volatility/volatility_surface.hpp"

namespace corvane {

void ExposureList::add_curve(const ADCurveElement& curve) {
  const std::vector<std::string>* labels = curve.pillar_label_list();
  if (labels == nullptr) return;
  const std::size_t before = exposures_.size();
  curve.add_pillar_exposures(exposures_);
  const std::size_t added = exposures_.size() - before;
  for (std::size_t i = 0; i < added; ++i) labels_.emplace_back((*labels)[i]);
  std::vector<std::size_t>& run = runs_.emplace_back();
  run.reserve(added);
  for (const std::size_t i : curve.sorted_label_order()) {
    if (i < added) run.push_back(before + i);
  }
}

void ExposureList::add_sorted_run(std::size_t first) {
  std::vector<std::size_t>& run = runs_.emplace_back(labels_.size() - first);
  std::iota(run.begin(), run.end(), first);
  std::stable_sort(run.begin(), run.end(), [&](std::size_t a, std::size_t b) { return labels_[a] < labels_[b]; });
}

void ExposureList::add_surface(const VolatilitySurface& surface) {
  auto pillars = surface.pillars();
  if (!pillars) return;
  const std::size_t first = labels_.size();
  std::vector<std::string>& owned = owned_.emplace_back();
  owned.reserve(pillars->size());
  for (auto& [label, node] : *pillars) {
    if (!node.has_node()) throw CvError::node_not_indexed();
    exposures_.push_back(v_part(node.adjoint()));
    owned.push_back(std::move(label));
  }
  labels_.insert(labels_.end(), owned.begin(), owned.end());
  add_sorted_run(first);
}

void ExposureList::add_input(std::string label, const Dual& input) {
  if (!input.has_node()) throw CvError::node_not_indexed();
  exposures_.push_back(v_part(input.adjoint()));
  labels_.emplace_back(owned_.emplace_back(1, std::move(label)).front());
  add_sorted_run(labels_.size() - 1);
}

void ExposureList::add_fx_rates(const FxStore& store) {
  const std::size_t first = labels_.size();
  std::vector<std::string>& owned = owned_.emplace_back();
  auto rates = store.pillars();
  owned.reserve(rates.size());
  for (auto& [label, rate] : rates) {
    exposures_.push_back(rate.has_node() ? v_part(rate.adjoint()) : 0.0);
    owned.push_back(std::move(label));
  }
  labels_.insert(labels_.end(), owned.begin(), owned.end());
  add_sorted_run(first);
}

SensitivityMap ExposureList::to_map() && {
  // Merges the runs: the smallest head next, the earliest run first among equal labels, so
  // each label's entries are summed in the order they were added.
  std::vector<std::size_t> heads(runs_.size(), 0);
  std::vector<std::string> keys;
  std::vector<double> sums;
  keys.reserve(labels_.size());
  sums.reserve(labels_.size());
  while (true) {
    std::size_t best = runs_.size();
    for (std::size_t r = 0; r < runs_.size(); ++r) {
      if (heads[r] == runs_[r].size()) continue;
      if (best == runs_.size() || labels_[runs_[r][heads[r]]] < labels_[runs_[best][heads[best]]]) best = r;
    }
    if (best == runs_.size()) break;
    const std::size_t entry = runs_[best][heads[best]++];
    if (!keys.empty() && keys.back() == labels_[entry]) {
      sums.back() += exposures_[entry];
    } else {
      keys.emplace_back(labels_[entry]);
      sums.push_back(0.0 + exposures_[entry]);
    }
  }
  return SensitivityMap().with_instrument_keys(std::move(keys)).with_exposure(std::move(sums));
}

}  // namespace corvane
