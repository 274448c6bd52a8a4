/*
 * Computes a 64-bit SipHash-1-3 over a byte string and turns it into a hash Python accepts.
 * FixedHasher only appends encoded bytes; digest() then hashes the whole buffer and leaves it
 * unchanged, so more bytes may follow and a later digest covers them all. Integers are written and
 * read low byte first, whatever the machine's byte order.
 */
#include "enums/fixed_hash.hpp"

#include <bit>

namespace corvane {

namespace {

struct SipState {
  // The published initialisation constants xor-ed with two zero keys.
  std::uint64_t v0 = 0x736f6d6570736575ULL;
  std::uint64_t v1 = 0x646f72616e646f6dULL;
  std::uint64_t v2 = 0x6c7967656e657261ULL;
  std::uint64_t v3 = 0x7465646279746573ULL;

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

  void compress(std::uint64_t block) {
    v3 ^= block;
    round();  // one compression round: the "1" of SipHash-1-3
    v0 ^= block;
  }
};

std::uint64_t load_le(const unsigned char* p, std::size_t n) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < n; ++i) value |= std::uint64_t{p[i]} << (8 * i);
  return value;
}

}  // namespace

std::uint64_t siphash13_zero_key(std::string_view bytes) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t size = bytes.size();
  SipState s;
  std::size_t offset = 0;
  for (; offset + 8 <= size; offset += 8) s.compress(load_le(data + offset, 8));
  // The final block carries the 0 to 7 leftover bytes, with the length modulo 256 in its top byte.
  // It is compressed even when nothing is left over: 8 bytes of input give one full block and then
  // 0x08 shifted left by 56.
  const std::uint64_t last = load_le(data + offset, size - offset) | (std::uint64_t{size & 0xff} << 56);
  s.compress(last);
  s.v2 ^= 0xff;
  for (int i = 0; i < 3; ++i) s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

void FixedHasher::add_u64(std::uint64_t value) {
  for (int i = 0; i < 8; ++i) bytes_.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

void FixedHasher::add_u32(std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// No length or separator is added: "ab" then "c" hashes like "abc". Callers must make field
// boundaries unambiguous.
void FixedHasher::add_bytes(std::string_view bytes) { bytes_.append(bytes); }

void FixedHasher::add_byte(std::uint8_t value) { bytes_.push_back(static_cast<char>(value)); }

std::uint64_t FixedHasher::digest() const { return siphash13_zero_key(bytes_); }

std::int64_t FixedHasher::python_hash() const {
  const auto h = static_cast<std::int64_t>(digest());
  return h == -1 ? -2 : h;
}

}  // namespace corvane
