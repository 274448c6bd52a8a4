/*
 * Checks how a mistyped name is matched to an accepted one. edit_distance() counts the edits
 * between two names, misspelling_reach() says how many are tolerated for a given length, and
 * closest_name() returns the nearest accepted name within that limit, or nothing.
 */
#include "utils/closest_name.hpp"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {
namespace {

TEST(EditDistance, CountsInsertionsDeletionsSubstitutionsAndSwapsLetterCaseAside) {
  const struct {
    std::string_view a, b;
    std::size_t distance;
  } cases[] = {
      {"funding_sprd", "funding_spread", 2},  // two letters left out
      {"n_path", "n_paths", 1},
      {"rte", "rate", 1},
      {"recvoery", "recovery", 1},  // two neighbours swapped: one edit, not two
      {"bidd", "bid", 1},
      {"Recovery", "recovery", 0},  // capitals do not count
      {"N_PATHS", "n_paths", 0},
      {"seed", "seed", 0},
      {"", "mid", 3},
      {"ask", "bid", 3},
      {"horizon", "frequency", 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + std::string(c.b));
    EXPECT_EQ(edit_distance(c.a, c.b), c.distance);
    // The distance must not depend on which name comes first: a letter left out one way is a
    // letter added the other way.
    EXPECT_EQ(edit_distance(c.b, c.a), c.distance);
  }
}

// The third is clamped at both ends: 6 / 3 gives 2, 12 / 3 gives 4 and is cut to 3, and 0 / 3 is
// raised to 1 so that even a very short name may contain one slip.
TEST(MisspellingReach, IsAThirdOfTheNameBetweenOneAndThree) {
  EXPECT_EQ(misspelling_reach(0), 1U);
  EXPECT_EQ(misspelling_reach(3), 1U);
  EXPECT_EQ(misspelling_reach(6), 2U);
  EXPECT_EQ(misspelling_reach(12), 3U);
  EXPECT_EQ(misspelling_reach(1000), 3U);
}

// Distance and reach work together here. "funding_sprd" has twelve letters and two edits, within a
// reach of 3. The empty name is three edits from "mid" with a reach of 1, so nothing is suggested.
TEST(ClosestName, SuggestsTheNearestAcceptedNameWithinReach) {
  constexpr std::array<std::string_view, 12> csa_keys = {
      "collateral_index", "collateral_currency", "variation_margin", "counterparty_threshold",
      "own_threshold",    "minimum_transfer_amount", "credit_spread", "recovery",
      "funding_spread",   "funding_spread_curve", "funding_index", "credit_index"};
  constexpr std::array<std::string_view, 4> quote_keys = {"identifier", "mid", "bid", "ask"};
  const struct {
    std::string_view name;
    std::span<const std::string_view> accepted;
    std::optional<std::string_view> closest;
  } cases[] = {
      {"funding_sprd", csa_keys, "funding_spread"},
      {"Recovery", csa_keys, "recovery"},
      {"fundng_index", csa_keys, "funding_index"},
      {"credit_sprad", csa_keys, "credit_spread"},
      {"own_treshold", csa_keys, "own_threshold"},
      {"notional", csa_keys, std::nullopt},  // nothing accepted is near
      {"foo", csa_keys, std::nullopt},
      {"bidd", quote_keys, "bid"},
      {"mod", quote_keys, "mid"},
      {"mi", quote_keys, "mid"},
      {"xyz", quote_keys, std::nullopt},  // three edits from `bid`: beyond a short name's reach
      {"source", quote_keys, std::nullopt},
      {"", quote_keys, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    EXPECT_EQ(closest_name(c.name, c.accepted), c.closest);
  }
}

// "xid" is one edit from both "bid" and "mid". The second list turns the order round to show that
// position decides, not the alphabet.
TEST(ClosestName, TakesTheFirstOfEquallyNearNames) {
  constexpr std::array<std::string_view, 3> names = {"bid", "mid", "ask"};
  EXPECT_EQ(closest_name("xid", names), std::optional<std::string_view>("bid"));
  constexpr std::array<std::string_view, 3> reversed = {"ask", "mid", "bid"};
  EXPECT_EQ(closest_name("xid", reversed), std::optional<std::string_view>("mid"));
}

TEST(ClosestName, ALongNameCostsNoMoreThanItsLengthCheck) {
  constexpr std::array<std::string_view, 2> names = {"rate", "quote"};
  // Two names differ by at least as many edits as their lengths do. A million letters against five
  // is far beyond the largest reach of 3, so the length alone can rule a name out.
  const std::string long_name(1'000'000, 'r');
  EXPECT_EQ(closest_name(long_name, names), std::nullopt);
  // An empty list has no candidate to offer and must give nothing, even for an empty name.
  EXPECT_EQ(closest_name(std::string_view(), std::span<const std::string_view>()), std::nullopt);
}

}  // namespace
}  // namespace corvane
