// Process-independent hashes for the Python classes: SipHash-1-3 under two zero keys, so a
// value hashes to the same number in every interpreter run (Python's own str hash is salted).
//
//   FixedHasher h; h.add_u64(position); Py_hash_t v = h.python_hash();
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace corvane {

// Collects the bytes of a value's encoding, then hashes them in one pass.
class FixedHasher {
 public:
  void add_u64(std::uint64_t value);  // 8 bytes, little-endian
  void add_u32(std::uint32_t value);  // 4 bytes, little-endian
  void add_bytes(std::string_view bytes);
  void add_byte(std::uint8_t value);

  std::uint64_t digest() const;
  // The digest read as a signed number; -1 is the interpreter's error marker and becomes -2.
  std::int64_t python_hash() const;

 private:
  std::string bytes_;
};

std::uint64_t siphash13_zero_key(std::string_view bytes);

}  // namespace corvane
