/*
 * Collects skipped keys in keys_ in first-met order and finds them again through places_, which
 * holds positions because growing the vector moves its elements.
 */
#include "utils/ignored_keys.hpp"

#include "utils/closest_name.hpp"

namespace corvane {

// The pointer returned is valid only until keys_ next grows.
IgnoredKeys::Key* IgnoredKeys::find(std::string_view record, std::string_view key) {
  const auto of_record = places_.find(record);
  if (of_record == places_.end()) return nullptr;
  const auto place = of_record->second.find(key);
  return place == of_record->second.end() ? nullptr : &keys_[place->second];
}

void IgnoredKeys::add(std::string_view record, std::string_view key, std::span<const std::string_view> accepted) {
  if (Key* known = find(record, key)) {
    ++known->count;
    return;
  }
  // The closest name is worked out once, at the first meeting; later calls only count.
  Key entry{std::string(record), std::string(key), std::nullopt, 1};
  if (const auto closest = closest_name(key, accepted)) entry.closest = std::string(*closest);
  // Taken before the push, keys_.size() is the index the entry will get.
  places_[entry.record].emplace(entry.key, keys_.size());
  keys_.push_back(std::move(entry));
}

void IgnoredKeys::add_all(const IgnoredKeys& other) {
  for (const Key& key : other.keys_) {
    if (Key* known = find(key.record, key.key)) {
      known->count += key.count;
    } else {
      places_[key.record].emplace(key.key, keys_.size());
      keys_.push_back(key);
    }
  }
}

}  // namespace corvane
