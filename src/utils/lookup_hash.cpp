/*
 * Folds a byte string into a running hash word by word, reading words in the machine's own byte
 * order.
 */
#include "utils/lookup_hash.hpp"

#include <cstddef>
#include <cstring>

namespace corvane {

std::uint64_t lookup_hash_bytes(std::string_view bytes, std::uint64_t hash) noexcept {
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left >= 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, data, 8);
    hash = lookup_hash_word(hash, word);
    data += 8;
    left -= 8;
  }
  if (left > 0) {
    // Starts at zero so that the bytes a short tail leaves unfilled are fixed.
    std::uint64_t word = 0;
    std::memcpy(&word, data, left);
    hash = lookup_hash_word(hash, word);
  }
  return lookup_hash_word(hash, static_cast<std::uint64_t>(bytes.size()));
}

}  // namespace corvane
