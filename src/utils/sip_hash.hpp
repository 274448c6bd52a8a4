// SipHash-1-3 under a fixed key: a keyed hash whose value is the same in every run, used
// wherever a hash is visible to users (the Python hash of currencies and market indices).
//
//   SipHasher13 h;  h.write_u64(7);  h.write({"ACME", 4});  std::uint64_t v = h.finish();
#pragma once

#include <cstdint>
#include <string_view>

namespace corvane {

// Streams bytes into SipHash-1-3 (one compression round per block, three finalisation
// rounds); the default key is all zeros.
class SipHasher13 {
 public:
  SipHasher13() : SipHasher13(0, 0) {}
  SipHasher13(std::uint64_t key0, std::uint64_t key1);

  void write(std::string_view bytes);
  // Feeds the integer as eight little-endian bytes.
  void write_u64(std::uint64_t value);
  // The hash of everything written so far; the hasher can keep being fed afterwards.
  std::uint64_t finish() const;

 private:
  void compress(std::uint64_t block);

  std::uint64_t v0_, v1_, v2_, v3_;
  std::uint64_t tail_ = 0;     // pending bytes, little-endian, fewer than eight
  std::uint64_t length_ = 0;   // total bytes written
};

}  // namespace corvane
