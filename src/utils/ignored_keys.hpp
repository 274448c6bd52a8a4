// IgnoredKeys: the keys that records which skip unknown keys passed over while a document
// was read, so that the reader's caller can tell the user about a likely typo instead of
// silently taking the field's default. Each key is kept once per record, in the order it
// was first met (the document's own order, never a hash order), with how often it came and
// the accepted key it most likely misspells.
//
//   IgnoredKeys ignored;
//   ignored.add("struct CsaTerms", "funding_sprd", accepted);  // closest: "funding_spread"
//   for (const auto& key : ignored.keys()) warn(key.record, key.key, key.closest);
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

class IgnoredKeys {
 public:
  struct Key {
    std::string record;                  // as the reader's messages name it: "struct CsaTerms"
    std::string key;                     // the key as given
    std::optional<std::string> closest;  // the accepted key it most likely misspells
    std::size_t count = 1;               // how many records of this kind carried it
  };

  // A key `record` passed over, the record accepting the keys `accepted`.
  void add(std::string_view record, std::string_view key, std::span<const std::string_view> accepted);
  // Every key of `other`, as if added here after those already kept.
  void add_all(const IgnoredKeys& other);

  const std::vector<Key>& keys() const noexcept { return keys_; }
  bool empty() const noexcept { return keys_.empty(); }

 private:
  Key* find(std::string_view record, std::string_view key);

  std::vector<Key> keys_;
  // record -> key -> place in keys_: a file of thousands of records that all carry the same
  // stray key adds to one entry, found without a walk over the others.
  std::map<std::string, std::map<std::string, std::size_t, std::less<>>, std::less<>> places_;
};

}  // namespace corvane
