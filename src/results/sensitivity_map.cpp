#include "results/sensitivity_map.hpp"

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <utility>

namespace corvane {

namespace {

// Labels from one table are often the same string: no text to compare then.
bool same_label(const std::string* a, const std::string* b) { return a == b || *a == *b; }

// The value list a destroyed map gave back, kept by its thread for the next report.
// Reached through a plain pointer, set while the thread's room lives: only a thread that
// asked for room gives any back, and none once the room is torn down at thread exit (a map
// in a static outlives it). One thread-local read on either side.
struct ValueRoom;
thread_local ValueRoom* value_room_live = nullptr;
thread_local bool value_room_gone = false;
struct ValueRoom {
  std::vector<double> values;
  ValueRoom() { value_room_live = this; }
  ~ValueRoom() {
    value_room_live = nullptr;
    value_room_gone = true;
  }
  ValueRoom(const ValueRoom&) = delete;
  ValueRoom& operator=(const ValueRoom&) = delete;
};
// A list longer than this goes back to the allocator.
constexpr std::size_t kKeptValues = 1 << 12;

}  // namespace

void SensitivityMap::give_room_back() noexcept {
  if (values_.capacity() > kKeptValues) return;
  ValueRoom* const room = value_room_live;
  if (room != nullptr && room->values.capacity() == 0) room->values = std::move(values_);
}

std::vector<double> SensitivityMap::value_room(std::size_t size) {
  ValueRoom* room = value_room_live;
  if (room == nullptr && !value_room_gone) {
    thread_local ValueRoom kept;
    room = &kept;
  }
  std::vector<double> out;
  if (room != nullptr) out.swap(room->values);
  out.resize(size);
  return out;
}

bool operator==(const SensitivityMap::Keys& a, const SensitivityMap::Keys& b) {
  return std::equal(a.labels_->begin(), a.labels_->end(), b.labels_->begin(), b.labels_->end(), same_label);
}

bool operator==(const SensitivityMap::Keys& a, const std::vector<std::string>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

bool operator==(const SensitivityMap& a, const SensitivityMap& b) {
  return a.instrument_keys() == b.instrument_keys() && a.values_ == b.values_;
}

SensitivityMap SensitivityMap::with_instrument_keys(std::vector<std::string> keys) && {
  auto owned = std::make_shared<const std::vector<std::string>>(std::move(keys));
  shared_keys_.reset();
  few_owners_ = {};
  keys_.clear();
  keys_.reserve(owned->size());
  for (const std::string& key : *owned) keys_.push_back(&key);
  owners_.assign(1, std::move(owned));
  return std::move(*this);
}

SensitivityMap SensitivityMap::with_shared_keys(std::vector<const std::string*> keys,
                                                std::vector<std::shared_ptr<const void>> owners) && {
  shared_keys_.reset();
  few_owners_ = {};
  keys_ = std::move(keys);
  owners_ = std::move(owners);
  return std::move(*this);
}

SensitivityMap SensitivityMap::with_key_list(std::shared_ptr<const std::vector<const std::string*>> keys) && {
  keys_.clear();
  owners_.clear();
  few_owners_ = {};
  shared_keys_ = std::move(keys);
  return std::move(*this);
}

void SensitivityMap::hold_owner(std::shared_ptr<const void> owner) {
  for (std::shared_ptr<const void>& slot : few_owners_) {
    if (!slot) {
      slot = std::move(owner);
      return;
    }
  }
  owners_.push_back(std::move(owner));
}

SensitivityMap SensitivityMap::with_values(std::vector<double> values) && {
  values_ = std::move(values);
  return std::move(*this);
}

SensitivityMap SensitivityMap::aggregate() && {
  const std::vector<const std::string*>& labels = key_list();
  const std::size_t n = std::min(labels.size(), values_.size());
  // A stable sort keeps each label's entries in list order: the order they are summed in.
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return labels[a] != labels[b] && *labels[a] < *labels[b];
  });
  SensitivityMap out;
  out.keys_.reserve(n);
  out.values_.reserve(n);
  for (const std::size_t i : order) {
    if (!out.keys_.empty() && same_label(out.keys_.back(), labels[i])) {
      out.values_.back() += values_[i];
    } else {
      out.keys_.push_back(labels[i]);
      out.values_.push_back(0.0 + values_[i]);
    }
  }
  out.few_owners_ = std::move(few_owners_);
  out.owners_ = std::move(owners_);
  if (shared_keys_) out.hold_owner(std::move(shared_keys_));
  return out;
}

}  // namespace corvane
