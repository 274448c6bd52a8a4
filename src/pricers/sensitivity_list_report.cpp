// SensitivityList's report: the merge of the runs of entries into one map sorted by label,
// each label's entries summed in the order added, and the layouts a label table keeps so
// that a report over the same entries sums them into place without merging again.
#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>

#include "pricers/internal/sensitivity_labels.hpp"
#include "pricers/sensitivity_list.hpp"
#include "quotes/fx_store.hpp"
#include "utils/label_table.hpp"

namespace corvane {
namespace {

using internal::label_less;
using internal::same_label;

}  // namespace

void SensitivityList::merge_run(const Run& run, std::size_t base, std::vector<const std::string*>& keys,
                                std::vector<double>& sums, std::vector<const std::string*>& tail_keys,
                                std::vector<double>& tail_sums) const {
  // Only the gathered labels from the run's first one on take part; each entry is added
  // into its label's sum as it comes, and one three-way comparison settles an entry whose
  // label is already there.
  const auto from = std::lower_bound(keys.begin() + static_cast<std::ptrdiff_t>(base), keys.end(),
                                     labels_[order_[run.begin]], label_less);
  const std::size_t start = static_cast<std::size_t>(from - keys.begin());
  // A run of one entry (a spot, an FX rate) settles with the search alone: added into its
  // label's sum, or put in place, rather than the gathered labels after it copied twice.
  if (run.end - run.begin == 1) {
    const std::size_t entry = order_[run.begin];
    if (from != keys.end() && same_label(*from, labels_[entry])) {
      sums[start] += values_[entry];
    } else {
      keys.insert(from, labels_[entry]);
      sums.insert(sums.begin() + static_cast<std::ptrdiff_t>(start), 0.0 + values_[entry]);
    }
    return;
  }
  // A run whose labels all fall between two gathered ones, each once (a surface between
  // the curves' labels): laid in that gap in one move.
  if (run.distinct && (from == keys.end() || label_less(labels_[order_[run.end - 1]], *from))) {
    const std::size_t count = run.end - run.begin;
    const std::size_t old_size = keys.size();
    keys.resize(old_size + count);
    sums.resize(old_size + count);
    std::copy_backward(keys.begin() + static_cast<std::ptrdiff_t>(start), keys.begin() + static_cast<std::ptrdiff_t>(old_size),
                       keys.end());
    std::copy_backward(sums.begin() + static_cast<std::ptrdiff_t>(start), sums.begin() + static_cast<std::ptrdiff_t>(old_size),
                       sums.end());
    for (std::size_t k = 0; k < count; ++k) {
      const std::size_t entry = order_[run.begin + k];
      keys[start + k] = labels_[entry];
      sums[start + k] = 0.0 + values_[entry];
    }
    return;
  }
  tail_keys.assign(from, keys.end());
  tail_sums.assign(sums.begin() + static_cast<std::ptrdiff_t>(start), sums.end());
  // Written through pointers into room for every label of both lists, trimmed after.
  const std::size_t room = start + tail_keys.size() + (run.end - run.begin);
  keys.resize(room);
  sums.resize(room);
  const std::string** key = keys.data() + start;
  double* sum = sums.data() + start;
  const std::string* const* tail_key = tail_keys.data();
  const std::string* const* const tail_end = tail_key + tail_keys.size();
  double* tail_sum = tail_sums.data();
  std::size_t k = run.begin;
  while (k < run.end) {
    const std::size_t entry = order_[k];
    const std::string* label = labels_[entry];
    const int order = tail_key != tail_end ? (*tail_key == label ? 0 : (*tail_key)->compare(*label)) : 1;
    if (order < 0) {
      *key++ = *tail_key++;
      *sum++ = *tail_sum++;
    } else if (order == 0) {
      *tail_sum += values_[entry];
      ++k;
      if (run.distinct) {  // else the next entry may repeat the label
        *key++ = *tail_key++;
        *sum++ = *tail_sum++;
      }
    } else {
      *key++ = label;
      *sum = 0.0 + values_[entry];
      ++k;
      if (!run.distinct) {
        for (; k < run.end && same_label(labels_[order_[k]], label); ++k) *sum += values_[order_[k]];
      }
      ++sum;
    }
  }
  for (; tail_key != tail_end; ++tail_key, ++tail_sum) {
    *key++ = *tail_key;
    *sum++ = *tail_sum;
  }
  keys.resize(static_cast<std::size_t>(key - keys.data()));
  sums.resize(static_cast<std::size_t>(sum - sums.data()));
}

bool SensitivityList::fold_driver_pair(const Run& first, const Run& second, std::vector<const std::string*>& keys,
                                       std::vector<double>& sums) {
  if (first.table == nullptr || second.table == nullptr) return false;
  const Run* host = &first;
  const Run* driver = &second;
  const std::vector<std::size_t>* ranks = first.table->ranks_of(*second.table);
  if (ranks == nullptr) {
    std::swap(host, driver);
    ranks = second.table->ranks_of(*first.table);
    if (ranks == nullptr) return false;
  }
  // The host holds every label of the pair, each once: its order is the pair's. Each driver
  // entry is added into the host's entry for its label where the host's report lies, then
  // the host's entries are laid out in its order. A label's sum is then 0 + (h + d) where
  // the runs in the order added give (0 + h) + d or (0 + d) + h: the same bits, since
  // adding 0 first changes only a zero's sign and the sum of two numbers does not depend
  // on their order.
  const std::size_t base = keys.size();
  const std::size_t count = host->end - host->begin;
  const auto host_keys = host->table->sorted_keys();
  const auto host_order = host->table->sorted_order();
  double* const host_entries = values_.data() + host->table_entry;
  const double* const driver_entries = values_.data() + driver->table_entry;
  const std::size_t* const rank = ranks->data();
  for (std::size_t j = 0; j < ranks->size(); ++j) host_entries[host_order[rank[j]]] += driver_entries[j];
  keys.insert(keys.end(), host_keys.begin(), host_keys.begin() + static_cast<std::ptrdiff_t>(count));
  sums.resize(base + count);
  double* const sum = sums.data() + base;
  for (std::size_t r = 0; r < count; ++r) sum[r] = 0.0 + host_entries[host_order[r]];
  return true;
}

const std::shared_ptr<const LabelTable>* SensitivityList::layout_host() {
  // The list's own labels are new strings each time: no kept layout names them.
  if (!own_labels_.empty() || labels_.size() != values_.size()) return nullptr;
  // The table of the first curve or surface added: the same one for every report of the
  // same entries.
  return first_table_;
}

void SensitivityList::hold_owners(SensitivityMap& map, const std::shared_ptr<const LabelTable>* host) {
  const std::shared_ptr<const LabelTable>* const fx_table = &fx_pillar_label_table();
  const std::shared_ptr<const LabelTable>* const input_labels = &internal::process_label_owner();
  for (const Run& run : runs()) {
    // The FX table and the input labels live for the process, and a table the host keeps
    // alive lives as long.
    if (run.owner == nullptr || run.owner == host || run.owner == fx_table || run.owner == input_labels) {
      continue;
    }
    if (host != nullptr && (*host)->keeps_alive(**run.owner)) continue;
    map.hold_owner(*run.owner);
  }
  for (std::shared_ptr<const void>& label : own_labels_) map.hold_owner(std::move(label));
}

void SensitivityList::keep_layout(const std::shared_ptr<const LabelTable>& host,
                                  const std::vector<const std::string*>& keys) {
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  LabelTable::ReportLayout layout;
  layout.parts = parts_;
  layout.keys = keys;
  layout.first_entries.assign(keys.size(), kNone);
  layout.second_entries.assign(keys.size(), kNone);
  for (std::size_t i = 0; i < labels_.size(); ++i) {
    const auto at = std::lower_bound(keys.begin(), keys.end(), labels_[i], label_less);
    // Every entry's label is among the keys: a miss is a fault of the merge, and no layout
    // is kept from it.
    if (at == keys.end() || !same_label(*at, labels_[i])) return;
    const auto key = static_cast<std::size_t>(at - keys.begin());
    if (layout.first_entries[key] == kNone) {
      layout.first_entries[key] = i;
    } else if (layout.second_entries[key] == kNone) {
      layout.second_entries[key] = i;
    } else {
      layout.further_entries.emplace_back(key, i);
    }
  }
  if (std::find(layout.first_entries.begin(), layout.first_entries.end(), kNone) != layout.first_entries.end()) return;
  // The zero a report puts after its entries.
  std::replace(layout.second_entries.begin(), layout.second_entries.end(), kNone, labels_.size());
  const std::shared_ptr<const LabelTable>* const fx_table = &fx_pillar_label_table();
  layout.host_keeps_labels = true;
  for (const Run& run : runs()) {
    if (run.owner == nullptr) return;  // labels of the list's own: none kept
    if (*run.owner == host || run.owner == fx_table || run.owner == &internal::process_label_owner()) continue;
    layout.sources.push_back(*run.owner);
    if (!host->keeps_alive(**run.owner)) layout.host_keeps_labels = false;
  }
  static_cast<void>(host->keep_layout(std::move(layout)));
}

SensitivityMap SensitivityList::to_map() && {
  const std::shared_ptr<const LabelTable>* const host = layout_host();
  const LabelTable::ReportLayout* const layout = host != nullptr ? (*host)->find_layout(parts_) : nullptr;
  if (layout == nullptr) return gather(host);
  // Each label's sum from 0.0, its entries added in the order added: what the merge gives.
  // A key of one entry adds the zero put after the entries as its second, which leaves a
  // sum started from 0.0 as it was (0.0 + x is never -0.0), so every key takes the same two
  // reads, unrolled, and no sum is read back; only a label with three entries or more is
  // visited again.
  values_.push_back(0.0);
  const std::size_t count = layout->keys.size();
  std::vector<double> sums = SensitivityMap::value_room(count);
  double* const sum = sums.data();
  const double* const entry = values_.data();
  const std::size_t* const first = layout->first_entries.data();
  const std::size_t* const second = layout->second_entries.data();
#pragma GCC unroll 4
  for (std::size_t k = 0; k < count; ++k) sum[k] = (0.0 + entry[first[k]]) + entry[second[k]];
  for (const auto& [key, further] : layout->further_entries) sum[key] += entry[further];
  // The host keeps the layout and its own labels alive, the other tables theirs.
  SensitivityMap map(std::shared_ptr<const std::vector<const std::string*>>(*host, &layout->keys), std::move(sums));
  if (!layout->host_keeps_labels) hold_owners(map, host);
  return map;
}

SensitivityMap SensitivityList::gather(const std::shared_ptr<const LabelTable>* host) {
  for (Run& run : runs()) {
    if (!run.pending) continue;
    const auto table_keys = run.table->keys();
    std::copy(table_keys.begin(), table_keys.end(), labels_.begin() + static_cast<std::ptrdiff_t>(run.table_entry));
    const auto sorted = run.table->sorted_order();
    std::size_t* const out = order_.data() + run.begin;
    for (std::size_t r = 0; r < run.end - run.begin; ++r) out[r] = run.table_entry + sorted[r];
    run.pending = false;
  }
  const auto first_label = [&](const Run& run) { return labels_[order_[run.begin]]; };
  const auto last_label = [&](const Run& run) { return labels_[order_[run.end - 1]]; };
  std::vector<const std::string*> keys;
  std::vector<double> sums = SensitivityMap::value_room(0);  // emptied: filled as the runs merge
  std::vector<const std::string*> tail_keys;
  std::vector<double> tail_sums;
  keys.reserve(order_.size());
  sums.reserve(order_.size());

  // Inputs of different kinds seldom share labels, so runs mostly cover ranges of labels
  // apart from one another. Taken by their first labels, the runs fall into groups whose
  // ranges overlap within and not across: the groups are laid end to end, and only the runs
  // of one group are merged, in the order added, so that each label's entries are still
  // summed in the order they were added (a curve built over another reports the other's
  // quotes too). Usually a handful of runs: sorted by insertion then, stably and without a
  // buffer to allocate.
  const auto sort_runs = [](Run* first, Run* last, const auto& less) {
    if (last - first > static_cast<std::ptrdiff_t>(kFewRuns)) {
      std::stable_sort(first, last, less);
      return;
    }
    for (auto r = first + (first != last ? 1 : 0); r < last; ++r) {
      for (auto q = r; q > first && less(*q, *(q - 1)); --q) std::iter_swap(q, q - 1);
    }
  };
  // The list is spent: its runs are sorted in place.
  const std::span<Run> by_first = runs();
  Run* const runs_end = by_first.data() + by_first.size();
  sort_runs(by_first.data(), runs_end,
            [&](const Run& a, const Run& b) { return label_less(first_label(a), first_label(b)); });
  for (Run* group = by_first.data(); group != runs_end;) {
    const std::string* group_last = last_label(*group);
    Run* next = group + 1;
    for (; next != runs_end && !label_less(group_last, first_label(*next)); ++next) {
      if (label_less(group_last, last_label(*next))) group_last = last_label(*next);
    }
    // Entries are laid out in the order added, so a run's start tells its turn.
    sort_runs(group, next, [](const Run& a, const Run& b) { return a.begin < b.begin; });
    const std::size_t base = keys.size();
    auto run = group;
    if (next - group == 1 && group->distinct) {
      // A group of one run with each label once: its entries in its order.
      const std::size_t count = group->end - group->begin;
      sums.resize(base + count);
      double* sum = sums.data() + base;
      const std::size_t* entry = order_.data() + group->begin;
      if (group->table != nullptr) {
        // A whole table's report: its keys in order as the table laid them out.
        const auto table_keys = group->table->sorted_keys();
        keys.insert(keys.end(), table_keys.begin(), table_keys.end());
      } else {
        keys.resize(base + count);
        const std::string** key = keys.data() + base;
        for (std::size_t k = 0; k < count; ++k) key[k] = labels_[entry[k]];
      }
      for (std::size_t k = 0; k < count; ++k) sum[k] = 0.0 + values_[entry[k]];
      run = next;
    } else if (next - group >= 2 && fold_driver_pair(*group, *(group + 1), keys, sums)) {
      run = group + 2;
    }
    for (; run != next; ++run) merge_run(*run, base, keys, sums, tail_keys, tail_sums);
    group = next;
  }
  if (host != nullptr) keep_layout(*host, keys);
  SensitivityMap map(std::move(keys), std::move(sums));
  hold_owners(map, nullptr);
  return map;
}

}  // namespace corvane
