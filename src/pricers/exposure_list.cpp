#include "pricers/exposure_list.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "quotes/fx_store.hpp"
#include "rates/ad_curve_element.hpp"
#include "utils/cv_error.hpp"
#include "utils/label_table.hpp"
#include "volatility/volatility_surface.hpp"

namespace corvane {

namespace {

// Labels taken from one table are often the very same string: no text to compare then.
bool label_less(const std::string* a, const std::string* b) { return a != b && *a < *b; }
bool same_label(const std::string* a, const std::string* b) { return a == b || *a == *b; }

// Curves and surfaces report alike: a shared label table and the exposures appended in
// label-list order. Returns the table when it added entries.
template <class Labelled>
const std::shared_ptr<const LabelTable>* add_labelled(const Labelled& object, std::vector<const std::string*>& labels,
                                                      std::vector<double>& exposures,
                                                      std::vector<std::size_t>& order) {
  const std::shared_ptr<const LabelTable>& table = object.label_table();
  if (!table) return nullptr;
  const std::size_t before = exposures.size();
  object.add_pillar_exposures(exposures);
  // One exposure per label; a longer report would have entries without one.
  const std::size_t added = std::min(exposures.size() - before, table->size());
  exposures.resize(before + added);
  const std::string* const own = table->labels().data();
  labels.reserve(labels.size() + added);
  for (std::size_t i = 0; i < added; ++i) labels.push_back(own + i);
  order.reserve(order.size() + added);
  for (const std::size_t i : table->sorted_order()) {
    if (i < added) order.push_back(before + i);
  }
  return &table;
}

}  // namespace

void ExposureList::add_run(std::size_t begin, bool distinct) {
  if (order_.size() > begin) runs_.push_back({begin, order_.size(), distinct});
}

void ExposureList::add_curve(const ADCurveElement& curve) {
  const std::size_t begin = order_.size();
  if (const auto* table = add_labelled(curve, labels_, exposures_, order_)) {
    add_run(begin, (*table)->distinct());
    owners_.push_back(*table);
  }
}

void ExposureList::add_surface(const VolatilitySurface& surface) {
  const std::size_t begin = order_.size();
  if (const auto* table = add_labelled(surface, labels_, exposures_, order_)) {
    add_run(begin, (*table)->distinct());
    owners_.push_back(*table);
  }
}

void ExposureList::add_own_run(std::size_t first) {
  const std::size_t begin = order_.size();
  for (std::size_t i = first; i < labels_.size(); ++i) order_.push_back(i);
  const auto run = order_.begin() + static_cast<std::ptrdiff_t>(begin);
  const auto by_label = [&](std::size_t a, std::size_t b) { return label_less(labels_[a], labels_[b]); };
  if (!std::is_sorted(run, order_.end(), by_label)) std::stable_sort(run, order_.end(), by_label);
  const bool distinct = std::adjacent_find(run, order_.end(), [&](std::size_t a, std::size_t b) {
                          return same_label(labels_[a], labels_[b]);
                        }) == order_.end();
  add_run(begin, distinct);
}

void ExposureList::add_input(std::string label, const Dual& input) {
  if (!input.has_node()) throw CvError::node_not_indexed();
  exposures_.push_back(v_part(input.adjoint()));
  auto owned = std::make_shared<const std::string>(std::move(label));
  labels_.push_back(owned.get());
  owners_.push_back(std::move(owned));
  add_own_run(labels_.size() - 1);
}

void ExposureList::add_fx_rates(const FxStore& store) {
  auto rates = store.pillars();
  if (rates.empty()) return;
  const std::size_t first = labels_.size();
  auto owned = std::make_shared<std::vector<std::string>>();
  owned->reserve(rates.size());
  for (auto& [label, rate] : rates) {
    exposures_.push_back(rate.has_node() ? v_part(rate.adjoint()) : 0.0);
    owned->push_back(std::move(label));
  }
  for (const std::string& label : *owned) labels_.push_back(&label);
  owners_.push_back(std::move(owned));
  add_own_run(first);
}

SensitivityMap ExposureList::to_map() && {
  const auto first_label = [&](const Run& run) { return labels_[order_[run.begin]]; };
  const auto last_label = [&](const Run& run) { return labels_[order_[run.end - 1]]; };
  std::vector<const std::string*> keys;
  std::vector<double> sums;
  keys.reserve(order_.size());
  sums.reserve(order_.size());

  // Inputs of different kinds seldom share labels, so the runs usually cover ranges of
  // labels that do not overlap: laid end to end by their first labels they are already one
  // sorted list, found with a comparison or two per run instead of one per entry.
  std::vector<Run> by_first = runs_;
  std::stable_sort(by_first.begin(), by_first.end(),
                   [&](const Run& a, const Run& b) { return label_less(first_label(a), first_label(b)); });
  const bool apart = std::adjacent_find(by_first.begin(), by_first.end(), [&](const Run& a, const Run& b) {
                       return !label_less(last_label(a), first_label(b));
                     }) == by_first.end();
  if (apart) {
    for (const Run& run : by_first) {
      const std::size_t run_start = keys.size();
      for (std::size_t k = run.begin; k < run.end; ++k) {
        const std::size_t entry = order_[k];
        if (!run.distinct && keys.size() > run_start && same_label(keys.back(), labels_[entry])) {
          sums.back() += exposures_[entry];
        } else {
          keys.push_back(labels_[entry]);
          sums.push_back(0.0 + exposures_[entry]);
        }
      }
    }
    return SensitivityMap().with_shared_keys(std::move(keys), std::move(owners_)).with_exposure(std::move(sums));
  }

  // Overlapping runs (a curve built over another reports the other's quotes too) are
  // merged into the labels gathered so far one run at a time, in the order added, each
  // entry added into its label's sum as it comes: each label's entries are summed in the
  // order they were added. One three-way comparison settles an entry whose label is
  // already there, where a merge of entries followed by a pass for equal neighbours would
  // compare the label twice over.
  std::vector<const std::string*> next_keys;
  std::vector<double> next_sums;
  next_keys.reserve(order_.size());
  next_sums.reserve(order_.size());
  for (const Run& run : runs_) {
    next_keys.clear();
    next_sums.clear();
    std::size_t i = 0;
    std::size_t k = run.begin;
    while (k < run.end) {
      const std::size_t entry = order_[k];
      const std::string* label = labels_[entry];
      const int order = i < keys.size() ? (keys[i] == label ? 0 : keys[i]->compare(*label)) : 1;
      if (order < 0) {
        next_keys.push_back(keys[i]);
        next_sums.push_back(sums[i]);
        ++i;
      } else if (order == 0) {
        sums[i] += exposures_[entry];
        ++k;
        if (run.distinct) {  // else the next entry may repeat the label
          next_keys.push_back(keys[i]);
          next_sums.push_back(sums[i]);
          ++i;
        }
      } else {
        next_keys.push_back(label);
        next_sums.push_back(0.0 + exposures_[entry]);
        for (++k; k < run.end && same_label(labels_[order_[k]], label); ++k) next_sums.back() += exposures_[order_[k]];
      }
    }
    next_keys.insert(next_keys.end(), keys.begin() + static_cast<std::ptrdiff_t>(i), keys.end());
    next_sums.insert(next_sums.end(), sums.begin() + static_cast<std::ptrdiff_t>(i), sums.end());
    keys.swap(next_keys);
    sums.swap(next_sums);
  }
  return SensitivityMap().with_shared_keys(std::move(keys), std::move(owners_)).with_exposure(std::move(sums));
}

}  // namespace corvane
