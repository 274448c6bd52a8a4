// The hash of the library's own unordered-map lookups: 64-bit words folded through a
// multiply-xorshift mix that spreads every input bit over every output bit, a few
// instructions a word. Unlike SipHasher13 it makes no promise to stay the same from one
// version to the next, so it serves lookups only; a hash a user sees (Python's __hash__)
// stays the keyed SipHash.
//
//   std::size_t bucket_hash = lookup_hash_bytes("ACME", lookup_hash_word(kLookupHashSeed, 23));
#pragma once

#include <cstdint>
#include <string_view>

namespace corvane {

inline constexpr std::uint64_t kLookupHashSeed = 0x9E3779B97F4A7C15ULL;

// The finaliser of MurmurHash3 (fmix64): a bijection of 64-bit words with full avalanche.
constexpr std::uint64_t lookup_hash_mix(std::uint64_t x) noexcept {
  x ^= x >> 33;
  x *= 0xFF51AFD7ED558CCDULL;
  x ^= x >> 33;
  x *= 0xC4CEB9FE1A85EC53ULL;
  x ^= x >> 33;
  return x;
}

// `hash` extended by one word. The rotation keeps (h, w) and (w, h) apart, and the seed
// keeps a zero state from staying zero.
constexpr std::uint64_t lookup_hash_word(std::uint64_t hash, std::uint64_t word) noexcept {
  return lookup_hash_mix(((hash << 23) | (hash >> 41)) ^ word ^ kLookupHashSeed);
}

// `hash` extended by the bytes, eight at a time, then by their count: texts that differ
// only in trailing zero bytes hash apart.
std::uint64_t lookup_hash_bytes(std::string_view bytes, std::uint64_t hash) noexcept;

}  // namespace corvane
