/*
 * Checks the tally of unknown keys met while reading records. add() files a key under its record,
 * together with the accepted name nearest to it, and add_all() merges another tally into this one.
 * Record and key together identify an entry, and entries stay in the order first met.
 */
#include "utils/ignored_keys.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace corvane {
namespace {

// Six calls in the loop make two entries, counted three times each. "bidd" is one edit from "bid"
// and gets it as a suggestion; "desk" is near none of the accepted names.
TEST(IgnoredKeys, KeepsEachKeyOfARecordOnceWithItsCountInTheOrderFirstMet) {
  constexpr std::string_view kAccepted[] = {"identifier", "mid", "bid", "ask"};
  IgnoredKeys ignored;
  for (int i = 0; i < 3; ++i) {
    ignored.add("struct QuoteRecord", "desk", kAccepted);
    ignored.add("struct QuoteRecord", "bidd", kAccepted);
  }
  ignored.add("struct FxRateRecord", "desk", kAccepted);  // another record: another entry
  ASSERT_EQ(ignored.keys().size(), 3U);
  EXPECT_EQ(ignored.keys()[0].key, "desk");
  EXPECT_EQ(ignored.keys()[0].count, 3U);
  EXPECT_EQ(ignored.keys()[0].closest, std::nullopt);
  EXPECT_EQ(ignored.keys()[1].key, "bidd");
  EXPECT_EQ(ignored.keys()[1].closest, std::optional<std::string>("bid"));
  EXPECT_EQ(ignored.keys()[2].record, "struct FxRateRecord");
  EXPECT_EQ(ignored.keys()[2].count, 1U);
  EXPECT_TRUE(IgnoredKeys().empty());
}

TEST(IgnoredKeys, AddsAnotherCollectionsKeysToItsOwnCounts) {
  constexpr std::string_view kAccepted[] = {"identifier", "mid", "bid", "ask"};
  IgnoredKeys first;
  first.add("struct QuoteRecord", "bidd", kAccepted);
  first.add("struct QuoteRecord", "desk", kAccepted);
  IgnoredKeys second;
  second.add("struct QuoteRecord", "desk", kAccepted);
  second.add("struct FxRateRecord", "bidd", kAccepted);  // another record: another entry
  // "desk" is in both tallies, so its counts add up to 2 and it keeps its place. "bidd" of the
  // other record is new here and goes to the end.
  first.add_all(second);
  ASSERT_EQ(first.keys().size(), 3U);
  EXPECT_EQ(first.keys()[0].key, "bidd");
  EXPECT_EQ(first.keys()[0].closest, std::optional<std::string>("bid"));
  EXPECT_EQ(first.keys()[1].key, "desk");
  EXPECT_EQ(first.keys()[1].count, 2U);
  EXPECT_EQ(first.keys()[1].closest, std::nullopt);
  EXPECT_EQ(first.keys()[2].record, "struct FxRateRecord");
  EXPECT_EQ(first.keys()[2].count, 1U);
}

}  // namespace
}  // namespace corvane
