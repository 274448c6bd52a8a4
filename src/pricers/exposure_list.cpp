#include "pricers/exposure_list.hpp"

#include <algorithm>
#include <cstddef>
#include <iterator>

#include "quotes/fx_store.hpp"
#include "rates/ad_curve_element.hpp"
#include "utils/cv_error.hpp"
#include "volatility/volatility_surface.hpp"

namespace corvane {

namespace {

// Curves and surfaces report alike: labels held by the object, an order fixed with them,
// and the exposures appended in label-list order.
template <class Labelled>
void add_labelled(const Labelled& object, std::vector<std::string_view>& labels, std::vector<double>& exposures,
                  std::vector<std::size_t>& order) {
  const std::vector<std::string>* own = object.pillar_label_list();
  if (own == nullptr) return;
  const std::size_t before = exposures.size();
  object.add_pillar_exposures(exposures);
  // One exposure per label; a longer report would have entries without one.
  const std::size_t added = std::min(exposures.size() - before, own->size());
  exposures.resize(before + added);
  labels.reserve(labels.size() + added);
  for (std::size_t i = 0; i < added; ++i) labels.emplace_back((*own)[i]);
  order.reserve(order.size() + added);
  for (const std::size_t i : object.sorted_label_order()) {
    if (i < added) order.push_back(before + i);
  }
}

}  // namespace

void ExposureList::add_curve(const ADCurveElement& curve) {
  add_labelled(curve, labels_, exposures_, order_);
  run_ends_.push_back(order_.size());
}

void ExposureList::add_surface(const VolatilitySurface& surface) {
  add_labelled(surface, labels_, exposures_, order_);
  run_ends_.push_back(order_.size());
}

void ExposureList::add_sorted_run(std::size_t first) {
  const std::size_t start = order_.size();
  for (std::size_t i = first; i < labels_.size(); ++i) order_.push_back(i);
  std::stable_sort(order_.begin() + static_cast<std::ptrdiff_t>(start), order_.end(),
                   [&](std::size_t a, std::size_t b) { return labels_[a] < labels_[b]; });
  run_ends_.push_back(order_.size());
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
  // Merges the runs pairwise, left to right, into one order: a stable merge takes the
  // earlier run first among equal labels, so each label's entries are summed in the order
  // they were added. A few runs of a few dozen labels each: comparisons stay near one per
  // entry and run, where picking the smallest head of every run at each step compares
  // every head per entry.
  std::vector<std::size_t> merged;
  std::vector<std::size_t> scratch;
  merged.reserve(order_.size());
  scratch.reserve(order_.size());
  const auto by_label = [&](std::size_t a, std::size_t b) { return labels_[a] < labels_[b]; };
  std::size_t run_start = 0;
  for (const std::size_t run_end : run_ends_) {
    const auto first = order_.begin() + static_cast<std::ptrdiff_t>(run_start);
    const auto last = order_.begin() + static_cast<std::ptrdiff_t>(run_end);
    scratch.clear();
    std::merge(merged.begin(), merged.end(), first, last, std::back_inserter(scratch), by_label);
    merged.swap(scratch);
    run_start = run_end;
  }
  std::vector<std::string> keys;
  std::vector<double> sums;
  keys.reserve(merged.size());
  sums.reserve(merged.size());
  for (const std::size_t entry : merged) {
    const std::string_view label = labels_[entry];
    if (!keys.empty() && keys.back() == label) {
      sums.back() += exposures_[entry];
    } else {
      keys.emplace_back(label);
      sums.push_back(0.0 + exposures_[entry]);
    }
  }
  return SensitivityMap().with_instrument_keys(std::move(keys)).with_exposure(std::move(sums));
}

}  // namespace corvane
