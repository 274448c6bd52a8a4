#include "utils/sip_hash.hpp"

#include <gtest/gtest.h>

#include <string>

namespace corvane {
namespace {

// Reference values: CPython's bytes hash with PYTHONHASHSEED=0, which is SipHash-1-3
// under the all-zero key.
TEST(SipHasher13, MatchesTheReferenceUnderTheZeroKey) {
  std::string fifteen;
  for (int i = 0; i < 15; ++i) fifteen.push_back(static_cast<char>(i));
  const struct {
    std::string bytes;
    std::uint64_t expected;
  } cases[] = {
      {"\x01", 0x44bc103b1f8540edULL},
      {"abc", 0xc03bc3a0042630f2ULL},
      {fifteen, 0xf30eb725bb91c9eaULL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes.size());
    SipHasher13 whole;
    whole.write(c.bytes);
    EXPECT_EQ(whole.finish(), c.expected);
    // Writing in pieces gives the same hash as writing at once.
    SipHasher13 pieces;
    for (const char ch : c.bytes) pieces.write(std::string_view(&ch, 1));
    EXPECT_EQ(pieces.finish(), c.expected);
  }
}

TEST(SipHasher13, WritesIntegersAsLittleEndianBytes) {
  SipHasher13 a;
  a.write_u64(0x0102030405060708ULL);
  SipHasher13 b;
  b.write(std::string_view("\x08\x07\x06\x05\x04\x03\x02\x01", 8));
  EXPECT_EQ(a.finish(), b.finish());
}

}  // namespace
}  // namespace corvane
