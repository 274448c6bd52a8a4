#include "utils/lookup_hash.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <unordered_set>

namespace corvane {
namespace {

// Keys that differ in one byte anywhere, in their length only (trailing zero bytes), or
// in the order of two words must not share a hash: each would otherwise fall into one
// bucket with its twin.
TEST(LookupHash, SeparatesKeysThatDifferInOnePlace) {
  const std::string base = "CREDIT:ACME HOLDINGS 5Y";  // more than two words, with a tail
  std::unordered_set<std::uint64_t> hashes{lookup_hash_bytes(base, kLookupHashSeed)};
  for (std::size_t i = 0; i < base.size(); ++i) {
    std::string changed = base;
    changed[i] = static_cast<char>(changed[i] ^ 1);
    SCOPED_TRACE(i);
    EXPECT_TRUE(hashes.insert(lookup_hash_bytes(changed, kLookupHashSeed)).second);
  }
  for (const std::string& text : {std::string(), std::string(1, '\0'), std::string(8, '\0'), std::string(9, '\0')}) {
    SCOPED_TRACE(text.size());
    EXPECT_TRUE(hashes.insert(lookup_hash_bytes(text, kLookupHashSeed)).second);
  }
  EXPECT_NE(lookup_hash_word(lookup_hash_word(kLookupHashSeed, 1), 2),
            lookup_hash_word(lookup_hash_word(kLookupHashSeed, 2), 1));
}

// Small keys (kinds, currency positions) must spread over the low bits that pick a bucket.
TEST(LookupHash, SpreadsSmallWordsOverTheLowBits) {
  std::unordered_set<std::uint64_t> low_bits;
  for (std::uint64_t word = 0; word < 64; ++word) low_bits.insert(lookup_hash_word(kLookupHashSeed, word) & 0xFFF);
  EXPECT_GE(low_bits.size(), 62u);
}

}  // namespace
}  // namespace corvane
