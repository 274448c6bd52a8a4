#include "pricers/exposure_list.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string_view>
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

// Room for `extra` more elements, at least doubling: the lists grow by a whole curve at a
// time, and reserving exactly for each would move them on every add.
template <class T, class Allocator>
void make_room(std::vector<T, Allocator>& list, std::size_t extra) {
  if (list.capacity() - list.size() < extra) list.reserve(std::max(list.size() + extra, 2 * list.capacity()));
}

// The labels of single inputs (an equity spot, "EQ:SPX"), one string per text for the
// process: a valuation that reports the same inputs again names its spot by the same string
// and takes the layout kept for the report, where a string of its own would be new each
// time. Bounded in number and length, since the texts come from the trades: past the bound
// an input keeps a string of its own. Found without a lock; added under one.
class ProcessLabels {
 public:
  // The process's string for `text`; null when it keeps none and has no room for one.
  const std::string* find_or_add(std::string_view text) {
    if (text.size() > kMaxLength) return nullptr;
    const std::size_t start = std::hash<std::string_view>{}(text);
    if (const std::string* found = find(text, start)) return found;
    const std::lock_guard lock(mutex_);
    for (std::size_t probe = 0; probe < kSlots; ++probe) {
      std::atomic<const std::string*>& slot = slots_[(start + probe) & (kSlots - 1)];
      const std::string* held = slot.load(std::memory_order_relaxed);
      if (held != nullptr) {
        if (*held == text) return held;
        continue;
      }
      if (count_ == kMaxLabels) return nullptr;
      ++count_;
      const std::string* made = new std::string(text);  // lives for the process
      slot.store(made, std::memory_order_release);
      return made;
    }
    return nullptr;
  }

 private:
  // Half the slots at most are used, so a search ends at an empty one soon.
  static constexpr std::size_t kSlots = 1024;
  static constexpr std::size_t kMaxLabels = kSlots / 2;
  static constexpr std::size_t kMaxLength = 64;

  const std::string* find(std::string_view text, std::size_t start) const {
    for (std::size_t probe = 0; probe < kSlots; ++probe) {
      const std::string* held = slots_[(start + probe) & (kSlots - 1)].load(std::memory_order_acquire);
      if (held == nullptr) return nullptr;
      if (*held == text) return held;
    }
    return nullptr;
  }

  std::array<std::atomic<const std::string*>, kSlots> slots_{};
  std::mutex mutex_;
  std::size_t count_ = 0;  // guarded by mutex_
};

ProcessLabels& process_labels() {
  // Never destroyed: reports kept in statics may name its strings at exit.
  static ProcessLabels* const labels = new ProcessLabels();
  return *labels;
}

// Marks the runs of process_labels' strings, which no map needs to hold: never set, only
// its address is compared.
const std::shared_ptr<const LabelTable> process_label_owner;

// Beyond this many entries a list's room goes back to the allocator rather than being
// kept by the thread for the next one.
constexpr std::size_t kKeptRoom = 1 << 14;

}  // namespace

ExposureList::ThreadRoom& ExposureList::thread_room() {
  thread_local ThreadRoom room;
  return room;
}

ExposureList::Lists& ExposureList::take_room(Lists& own, ThreadRoom*& held_room) {
  ThreadRoom& room = thread_room();
  if (room.held) return own;  // a list made while another is alive starts bare
  room.held = true;
  held_room = &room;
  return room.lists;
}

ExposureList::ExposureList()
    : lists_(take_room(own_lists_, thread_room_)),
      labels_(lists_.labels),
      exposures_(lists_.exposures),
      order_(lists_.order),
      own_labels_(lists_.own_labels),
      parts_(lists_.parts) {}

ExposureList::~ExposureList() {
  if (thread_room_ == nullptr) return;
  // Emptied for the next list, keeping their room unless it grew past what is worth keeping.
  thread_room_->held = false;
  if (labels_.capacity() > kKeptRoom || exposures_.capacity() > kKeptRoom || order_.capacity() > kKeptRoom ||
      own_labels_.capacity() > kKeptRoom || parts_.capacity() > kKeptRoom) {
    lists_ = Lists();
    return;
  }
  labels_.clear();
  exposures_.clear();
  order_.clear();
  own_labels_.clear();
  parts_.clear();
}

inline ExposureList::Run* ExposureList::add_run(std::size_t begin, bool distinct,
                                                const std::shared_ptr<const LabelTable>* owner) {
  if (order_.size() == begin) return nullptr;
  Run* run;
  if (run_count_ < kFewRuns && runs_spilled_.empty()) {
    run = &runs_in_place_[run_count_];
  } else {
    if (runs_spilled_.empty()) runs_spilled_.assign(runs_in_place_.begin(), runs_in_place_.end());
    run = &runs_spilled_.emplace_back();
  }
  ++run_count_;
  // Written field by field in place: a run made aside and copied in would be read back
  // whole straight after its narrow fields were stored, which stalls the copy.
  run->begin = begin;
  run->end = order_.size();
  run->distinct = distinct;
  run->table = nullptr;
  run->table_entry = 0;
  run->pending = false;
  run->owner = owner;
  return run;
}

std::span<ExposureList::Run> ExposureList::runs() {
  if (!runs_spilled_.empty()) return runs_spilled_;
  return std::span<Run>(runs_in_place_.data(), run_count_);
}

void ExposureList::reserve(std::size_t entries) {
  labels_.reserve(entries);
  exposures_.reserve(entries);
  order_.reserve(entries);
}

// Curves and surfaces report alike: a shared label table and the exposures appended in
// label-list order.
template <class Labelled>
void ExposureList::add_labelled(const Labelled& object) {
  const std::shared_ptr<const LabelTable>& table = object.label_table();
  if (!table) return;
  const std::size_t begin = order_.size();
  const std::size_t before = exposures_.size();
  make_room(exposures_, table->size());
  object.add_pillar_exposures(exposures_);
  // One exposure per label; a longer report would have entries without one.
  const std::size_t added = std::min(exposures_.size() - before, table->size());
  exposures_.resize(before + added);
  if (added == table->size()) {
    // The whole table: its keys and order as they stand, written only if a merge needs them
    // (gather).
    labels_.resize(labels_.size() + added);
    order_.resize(order_.size() + added);
  } else {
    // The table's keys: a label it shares with a curve it was built over is that curve's
    // string, so the two reports meet by pointer in to_map.
    const auto keys = table->keys();
    labels_.insert(labels_.end(), keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(added));
    make_room(order_, added);
    for (const std::size_t i : table->sorted_order()) {
      if (i < added) order_.push_back(before + i);
    }
  }
  Run* const run = add_run(begin, table->distinct(), &table);
  if (run == nullptr) return;
  if (first_table_ == nullptr) first_table_ = &table;
  if (added == table->size()) {
    run->table = table.get();
    run->table_entry = before;
    run->pending = true;
    parts_.push_back({table.get(), added});
  } else {
    for (std::size_t i = before; i < before + added; ++i) parts_.push_back({labels_[i], 0});
  }
}

void ExposureList::add_curve(const ADCurveElement& curve) { add_labelled(curve); }

void ExposureList::add_surface(const VolatilitySurface& surface) { add_labelled(surface); }

void ExposureList::add_own_run(std::size_t first, const std::shared_ptr<const LabelTable>* owner) {
  const std::size_t begin = order_.size();
  for (std::size_t i = first; i < labels_.size(); ++i) order_.push_back(i);
  const auto run = order_.begin() + static_cast<std::ptrdiff_t>(begin);
  const auto by_label = [&](std::size_t a, std::size_t b) { return label_less(labels_[a], labels_[b]); };
  if (!std::is_sorted(run, order_.end(), by_label)) std::stable_sort(run, order_.end(), by_label);
  const bool distinct = std::adjacent_find(run, order_.end(), [&](std::size_t a, std::size_t b) {
                          return same_label(labels_[a], labels_[b]);
                        }) == order_.end();
  add_run(begin, distinct, owner);
}

void ExposureList::add_input(std::string label, const Dual& input) {
  if (!input.has_node()) throw CvError::node_not_indexed();
  exposures_.push_back(v_part(input.adjoint()));
  if (const std::string* kept = process_labels().find_or_add(label)) {
    labels_.push_back(kept);
    parts_.push_back({kept, 0});
    add_own_run(labels_.size() - 1, &process_label_owner);
    return;
  }
  auto owned = std::make_shared<const std::string>(std::move(label));
  labels_.push_back(owned.get());
  own_labels_.push_back(std::move(owned));
  add_own_run(labels_.size() - 1, nullptr);
}

void ExposureList::add_fx_rates(const FxStore& store) {
  if (store.size() == 0) return;
  const std::size_t first = labels_.size();
  const std::size_t begin = order_.size();
  // The labels are the process's shared strings: nothing to copy, only their table to hold.
  // Their ranks in that table order them without comparing texts, and the store holds each
  // pair once, so no label repeats.
  std::size_t ranks_in_place[kFewRuns];
  std::vector<std::size_t> more_ranks;
  std::size_t* ranks = ranks_in_place;
  if (store.size() > kFewRuns) {
    more_ranks.resize(store.size());
    ranks = more_ranks.data();
  }
  bool sorted = true;
  store.visit_pillars([&](const std::string* label, const Dual& rate, std::size_t rank) {
    const std::size_t k = labels_.size() - first;
    if (k > 0 && rank < ranks[k - 1]) sorted = false;
    ranks[k] = rank;
    exposures_.push_back(rate.has_node() ? v_part(rate.adjoint()) : 0.0);
    labels_.push_back(label);
    order_.push_back(labels_.size() - 1);
    parts_.push_back({label, 0});
  });
  if (!sorted) {
    std::sort(order_.begin() + static_cast<std::ptrdiff_t>(begin), order_.end(),
              [&](std::size_t a, std::size_t b) { return ranks[a - first] < ranks[b - first]; });
  }
  add_run(begin, true, &fx_pillar_label_table());
}

void ExposureList::merge_run(const Run& run, std::size_t base, std::vector<const std::string*>& keys,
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
      sums[start] += exposures_[entry];
    } else {
      keys.insert(from, labels_[entry]);
      sums.insert(sums.begin() + static_cast<std::ptrdiff_t>(start), 0.0 + exposures_[entry]);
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
      sums[start + k] = 0.0 + exposures_[entry];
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
      *tail_sum += exposures_[entry];
      ++k;
      if (run.distinct) {  // else the next entry may repeat the label
        *key++ = *tail_key++;
        *sum++ = *tail_sum++;
      }
    } else {
      *key++ = label;
      *sum = 0.0 + exposures_[entry];
      ++k;
      if (!run.distinct) {
        for (; k < run.end && same_label(labels_[order_[k]], label); ++k) *sum += exposures_[order_[k]];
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

bool ExposureList::fold_driver_pair(const Run& first, const Run& second, std::vector<const std::string*>& keys,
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
  double* const host_entries = exposures_.data() + host->table_entry;
  const double* const driver_entries = exposures_.data() + driver->table_entry;
  const std::size_t* const rank = ranks->data();
  for (std::size_t j = 0; j < ranks->size(); ++j) host_entries[host_order[rank[j]]] += driver_entries[j];
  keys.insert(keys.end(), host_keys.begin(), host_keys.begin() + static_cast<std::ptrdiff_t>(count));
  sums.resize(base + count);
  double* const sum = sums.data() + base;
  for (std::size_t r = 0; r < count; ++r) sum[r] = 0.0 + host_entries[host_order[r]];
  return true;
}

const std::shared_ptr<const LabelTable>* ExposureList::layout_host() {
  // The list's own labels are new strings each time: no kept layout names them.
  if (!own_labels_.empty() || labels_.size() != exposures_.size()) return nullptr;
  // The table of the first curve or surface added: the same one for every report of the
  // same entries.
  return first_table_;
}

void ExposureList::hold_owners(SensitivityMap& map, const std::shared_ptr<const LabelTable>* host) {
  const std::shared_ptr<const LabelTable>* const fx_table = &fx_pillar_label_table();
  for (const Run& run : runs()) {
    // The FX table and the input labels live for the process, and a table the host keeps
    // alive lives as long.
    if (run.owner == nullptr || run.owner == host || run.owner == fx_table || run.owner == &process_label_owner) {
      continue;
    }
    if (host != nullptr && (*host)->keeps_alive(**run.owner)) continue;
    map.hold_owner(*run.owner);
  }
  for (std::shared_ptr<const void>& label : own_labels_) map.hold_owner(std::move(label));
}

void ExposureList::keep_layout(const std::shared_ptr<const LabelTable>& host,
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
    if (*run.owner == host || run.owner == fx_table || run.owner == &process_label_owner) continue;
    layout.sources.push_back(*run.owner);
    if (!host->keeps_alive(**run.owner)) layout.host_keeps_labels = false;
  }
  static_cast<void>(host->keep_layout(std::move(layout)));
}

SensitivityMap ExposureList::to_map() && {
  const std::shared_ptr<const LabelTable>* const host = layout_host();
  const LabelTable::ReportLayout* const layout = host != nullptr ? (*host)->find_layout(parts_) : nullptr;
  if (layout == nullptr) return gather(host);
  // Each label's sum from 0.0, its entries added in the order added: what the merge gives.
  // A key of one entry adds the zero put after the entries as its second, which leaves a
  // sum started from 0.0 as it was (0.0 + x is never -0.0), so every key takes the same two
  // reads, unrolled, and no sum is read back; only a label with three entries or more is
  // visited again.
  exposures_.push_back(0.0);
  const std::size_t count = layout->keys.size();
  std::vector<double> sums = SensitivityMap::exposure_room(count);
  double* const sum = sums.data();
  const double* const entry = exposures_.data();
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

SensitivityMap ExposureList::gather(const std::shared_ptr<const LabelTable>* host) {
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
  std::vector<double> sums = SensitivityMap::exposure_room(0);  // emptied: filled as the runs merge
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
      for (std::size_t k = 0; k < count; ++k) sum[k] = 0.0 + exposures_[entry[k]];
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
