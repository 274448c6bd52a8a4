/*
 * Finds the keys on which two JSON objects disagree in two passes, one over each object, with a
 * linear key lookup in the other.
 */
#include "utils/record_difference.hpp"

#include <algorithm>
#include <cstddef>

#include "utils/json_text.hpp"

namespace corvane {
namespace {

const JsonNode* member(const JsonNode& object, const std::string& key) {
  const auto it = std::find(object.keys.begin(), object.keys.end(), key);
  if (it == object.keys.end()) return nullptr;
  // The position in `keys` picks the value, so `keys` and `items` must stay parallel; the pointer
  // lasts only as long as `object`.
  return &object.items[static_cast<std::size_t>(it - object.keys.begin())];
}

}  // namespace

std::vector<std::string> differing_members(const JsonNode& a, const JsonNode& b) {
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < a.keys.size(); ++i) {
    const JsonNode* other = member(b, a.keys[i]);
    if (other == nullptr || json_dump(a.items[i]) != json_dump(*other)) keys.push_back(a.keys[i]);
  }
  for (const std::string& key : b.keys) {
    if (member(a, key) == nullptr) keys.push_back(key);
  }
  return keys;
}

}  // namespace corvane
