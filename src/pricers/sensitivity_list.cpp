#include "pricers/sensitivity_list.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "pricers/internal/sensitivity_labels.hpp"
#include "quotes/fx_store.hpp"
#include "rates/ad_curve_element.hpp"
#include "utils/cv_error.hpp"
#include "utils/label_table.hpp"
#include "volatility/volatility_surface.hpp"

namespace corvane {
namespace {

using internal::label_less;
using internal::same_label;

// Room for `extra` more elements, at least doubling: the lists grow by a whole curve at a
// time, and reserving exactly for each would move them on every add.
template <class T, class Allocator>
void make_room(std::vector<T, Allocator>& list, std::size_t extra) {
  if (list.capacity() - list.size() < extra) list.reserve(std::max(list.size() + extra, 2 * list.capacity()));
}

// Beyond this many entries a list's room goes back to the allocator rather than being
// kept by the thread for the next one.
constexpr std::size_t kKeptRoom = 1 << 14;

}  // namespace

SensitivityList::ThreadRoom& SensitivityList::thread_room() {
  thread_local ThreadRoom room;
  return room;
}

SensitivityList::Lists& SensitivityList::take_room(Lists& own, ThreadRoom*& held_room) {
  ThreadRoom& room = thread_room();
  if (room.held) return own;  // a list made while another is alive starts bare
  room.held = true;
  held_room = &room;
  return room.lists;
}

SensitivityList::SensitivityList()
    : lists_(take_room(own_lists_, thread_room_)),
      labels_(lists_.labels),
      values_(lists_.values),
      order_(lists_.order),
      own_labels_(lists_.own_labels),
      parts_(lists_.parts) {}

SensitivityList::~SensitivityList() {
  if (thread_room_ == nullptr) return;
  // Emptied for the next list, keeping their room unless it grew past what is worth keeping.
  thread_room_->held = false;
  if (labels_.capacity() > kKeptRoom || values_.capacity() > kKeptRoom || order_.capacity() > kKeptRoom ||
      own_labels_.capacity() > kKeptRoom || parts_.capacity() > kKeptRoom) {
    lists_ = Lists();
    return;
  }
  labels_.clear();
  values_.clear();
  order_.clear();
  own_labels_.clear();
  parts_.clear();
}

inline SensitivityList::Run* SensitivityList::add_run(std::size_t begin, bool distinct,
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

std::span<SensitivityList::Run> SensitivityList::runs() {
  if (!runs_spilled_.empty()) return runs_spilled_;
  return std::span<Run>(runs_in_place_.data(), run_count_);
}

void SensitivityList::reserve(std::size_t entries) {
  labels_.reserve(entries);
  values_.reserve(entries);
  order_.reserve(entries);
}

// Curves and surfaces report alike: a shared label table and the sensitivities appended in
// label-list order.
template <class Labelled>
void SensitivityList::add_labelled(const Labelled& object) {
  const std::shared_ptr<const LabelTable>& table = object.label_table();
  if (!table) return;
  const std::size_t begin = order_.size();
  const std::size_t before = values_.size();
  make_room(values_, table->size());
  object.add_pillar_sensitivities(values_);
  // One sensitivity per label; a longer report would have entries without one.
  const std::size_t added = std::min(values_.size() - before, table->size());
  values_.resize(before + added);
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

void SensitivityList::add_curve(const ADCurveElement& curve) { add_labelled(curve); }

void SensitivityList::add_surface(const VolatilitySurface& surface) { add_labelled(surface); }

void SensitivityList::add_own_run(std::size_t first, const std::shared_ptr<const LabelTable>* owner) {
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

void SensitivityList::add_input(std::string label, const Dual& input) {
  if (!input.has_node()) throw CvError::node_not_indexed();
  values_.push_back(v_part(input.adjoint()));
  if (const std::string* kept = internal::process_label(label)) {
    labels_.push_back(kept);
    parts_.push_back({kept, 0});
    add_own_run(labels_.size() - 1, &internal::process_label_owner());
    return;
  }
  auto owned = std::make_shared<const std::string>(std::move(label));
  labels_.push_back(owned.get());
  own_labels_.push_back(std::move(owned));
  add_own_run(labels_.size() - 1, nullptr);
}

void SensitivityList::add_fx_rates(const FxStore& store) {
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
    values_.push_back(rate.has_node() ? v_part(rate.adjoint()) : 0.0);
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

}  // namespace corvane
