/*
 * Checks easter_monday, which gives Easter Monday as a day of the year, against known dates, a
 * second algorithm and the calendar bounds of Easter. Most checks go through easter_sunday, which
 * turns that number into a date.
 */
#include "time/calendars/easter.hpp"

#include <gtest/gtest.h>

#include <cstdint>

#include "time/date.hpp"

namespace corvane {
namespace {

Date easter_sunday(std::int32_t year) {
  // Day 1 is 1 January, so Monday is n - 1 days after it and Sunday n - 2: 111 in 2025 gives 20
  // April. The cast makes the subtraction signed.
  return Date(year, 1, 1) + (static_cast<std::int64_t>(easter_monday(year)) - 2);
}

// Includes the earliest possible Easter, 22 March (1818, 2285), and the latest, 25 April (1943,
// 2038).
TEST(Easter, MondayMatchesKnownEasterDates) {
  const struct {
    std::int32_t year;
    Date sunday;
  } cases[] = {
      {1818, Date(1818, 3, 22)}, {1901, Date(1901, 4, 7)},  {1943, Date(1943, 4, 25)},
      {1990, Date(1990, 4, 15)}, {2000, Date(2000, 4, 23)}, {2008, Date(2008, 3, 23)},
      {2011, Date(2011, 4, 24)}, {2019, Date(2019, 4, 21)}, {2024, Date(2024, 3, 31)},
      {2025, Date(2025, 4, 20)}, {2038, Date(2038, 4, 25)}, {2199, Date(2199, 4, 14)},
      {2285, Date(2285, 3, 22)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.year);
    EXPECT_EQ(easter_sunday(c.year), c.sunday);
  }
  EXPECT_EQ(easter_monday(1901), 98U);
  EXPECT_EQ(easter_monday(2000), 115U);
  EXPECT_EQ(easter_monday(2024), 92U);
  EXPECT_EQ(easter_monday(2025), 111U);
  EXPECT_EQ(easter_monday(2199), 105U);
}

// Gauss's Easter algorithm, with its two exceptions: an independent derivation of the same
// Gregorian Easter.
Date gauss_easter_sunday(std::int32_t year) {
  const int a = year % 19, b = year % 4, c = year % 7, k = year / 100;
  const int p = (13 + 8 * k) / 25, q = k / 4;
  const int m = (15 - p + k - q) % 30, n = (4 + k - q) % 7;
  const int d = (19 * a + m) % 30, e = (2 * b + 4 * c + 6 * d + n) % 7;
  // Without the exceptions these cases would give 26 and 25 April; 1981 becomes 19 April and 1954
  // becomes 18 April.
  if (d == 29 && e == 6) return Date(year, 4, 19);
  if (d == 28 && e == 6 && (11 * m + 11) % 30 < 19) return Date(year, 4, 18);
  // Counted as a day of March, running on into April: 2024 has d = 4 and e = 5, so 31 March; 2025
  // has 23 and 6, so 51, which is 20 April.
  const int day = 22 + d + e;
  return day <= 31 ? Date(year, 3, static_cast<std::uint32_t>(day))
                   : Date(year, 4, static_cast<std::uint32_t>(day - 31));
}

TEST(Easter, AgreesWithGaussForEveryGregorianYearToTheYear5000) {
  // 1583 is the first full Gregorian year.
  for (std::int32_t year = 1583; year <= 5000; ++year) {
    ASSERT_EQ(easter_sunday(year), gauss_easter_sunday(year)) << year;
  }
}

TEST(Easter, EveryYearGivesAMondayBetweenTheCanonicalBounds) {
  // Gregorian Easter Sunday always lies from 22 March to 25 April, whatever the year, also
  // far outside the years markets care about.
  for (std::int32_t year = -3000; year <= 12000; ++year) {
    const Date monday = easter_sunday(year) + 1;
    ASSERT_EQ(monday.weekday(), Weekday::Monday) << year;
    ASSERT_GE(monday, Date(year, 3, 23)) << year;
    ASSERT_LE(monday, Date(year, 4, 26)) << year;
  }
  EXPECT_EQ(easter_sunday(Date::kMaxYear).weekday(), Weekday::Sunday);
  EXPECT_EQ(easter_sunday(Date::kMinYear).weekday(), Weekday::Sunday);
}

}  // namespace
}  // namespace corvane
