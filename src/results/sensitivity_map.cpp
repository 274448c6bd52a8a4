#include "results/sensitivity_map.hpp"

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <utility>

namespace corvane {

namespace {

// Labels from one table are often the same string: no text to compare then.
bool same_label(const std::string* a, const std::string* b) { return a == b || *a == *b; }

// The exposure list a destroyed map gave back, kept by its thread for the next report.
// Reached through a plain pointer, set while the thread's room lives: only a thread that
// asked for room gives any back, and none once the room is torn down at thread exit (a map
// in a static outlives it). One thread-local read on either side.
struct ExposureRoom;
thread_local ExposureRoom* exposure_room_live = nullptr;
thread_local bool exposure_room_gone = false;
struct ExposureRoom {
  std::vector<double> exposures;
  ExposureRoom() { exposure_room_live = this; }
  ~ExposureRoom() {
    exposure_room_live = nullptr;
    exposure_room_gone = true;
  }
  ExposureRoom(const ExposureRoom&) = delete;
  ExposureRoom& operator=(const ExposureRoom&) = delete;
};
// A list longer than this goes back to the allocator.
constexpr std::size_t kKeptExposures = 1 << 12;

}  // namespace

void SensitivityMap::give_room_back() noexcept {
  if (exposure_.capacity() > kKeptExposures) return;
  ExposureRoom* const room = exposure_room_live;
  if (room != nullptr && room->exposures.capacity() == 0) room->exposures = std::move(exposure_);
}

std::vector<double> SensitivityMap::exposure_room(std::size_t size) {
  ExposureRoom* room = exposure_room_live;
  if (room == nullptr && !exposure_room_gone) {
    thread_local ExposureRoom kept;
    room = &kept;
  }
  std::vector<double> out;
  if (room != nullptr) out.swap(room->exposures);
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
  return a.instrument_keys() == b.instrument_keys() && a.exposure_ == b.exposure_;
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

SensitivityMap SensitivityMap::with_exposure(std::vector<double> exposure) && {
  exposure_ = std::move(exposure);
  return std::move(*this);
}

SensitivityMap SensitivityMap::aggregate() && {
  const std::vector<const std::string*>& labels = key_list();
  const std::size_t n = std::min(labels.size(), exposure_.size());
  // A stable sort keeps each label's entries in list order: the order they are summed in.
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return labels[a] != labels[b] && *labels[a] < *labels[b];
  });
  SensitivityMap out;
  out.keys_.reserve(n);
  out.exposure_.reserve(n);
  for (const std::size_t i : order) {
    if (!out.keys_.empty() && same_label(out.keys_.back(), labels[i])) {
      out.exposure_.back() += exposure_[i];
    } else {
      out.keys_.push_back(labels[i]);
      out.exposure_.push_back(0.0 + exposure_[i]);
    }
  }
  out.few_owners_ = std::move(few_owners_);
  out.owners_ = std::move(owners_);
  if (shared_keys_) out.hold_owner(std::move(shared_keys_));
  return out;
}

}  // namespace corvane
