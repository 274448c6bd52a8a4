/*
 * Input bytes fill tail_ from its low end up, and each full eight go through compress into the
 * four state words. The fill position comes from length_, so splitting the input differently
 * between writes does not change the hash. finish works on a copy of the state and leaves the
 * hasher as it was.
 */
#include "utils/sip_hash.hpp"

#include <bit>

namespace corvane {
namespace {

struct State {
  std::uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }
};

}  // namespace

SipHasher13::SipHasher13(std::uint64_t key0, std::uint64_t key1)
    : v0_(key0 ^ 0x736f6d6570736575ULL),
      v1_(key1 ^ 0x646f72616e646f6dULL),
      v2_(key0 ^ 0x6c7967656e657261ULL),
      v3_(key1 ^ 0x7465646279746573ULL) {}

void SipHasher13::compress(std::uint64_t block) {
  State s{v0_, v1_, v2_, v3_};
  s.v3 ^= block;
  s.round();
  s.v0 ^= block;
  v0_ = s.v0, v1_ = s.v1, v2_ = s.v2, v3_ = s.v3;
}

void SipHasher13::write(std::string_view bytes) {
  for (const char c : bytes) {
    const auto shift = 8 * (length_ % 8);
    // Without the cast to unsigned char, a byte of 0x80 or more could sign-extend over the higher
    // bytes.
    tail_ |= static_cast<std::uint64_t>(static_cast<unsigned char>(c)) << shift;
    ++length_;
    if (length_ % 8 == 0) {
      compress(tail_);
      tail_ = 0;
    }
  }
}

void SipHasher13::write_u64(std::uint64_t value) {
  char bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  write(std::string_view(bytes, 8));
}

std::uint64_t SipHasher13::finish() const {
  State s{v0_, v1_, v2_, v3_};
  // At most seven bytes are pending, so the top byte is free for the length modulo 256: 300 bytes
  // written gives 44.
  const std::uint64_t last = tail_ | (length_ << 56);
  s.v3 ^= last;
  s.round();
  s.v0 ^= last;
  s.v2 ^= 0xFF;
  s.round();
  s.round();
  s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace corvane
