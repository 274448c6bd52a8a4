#include "time/daycounters/business_252.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "time/calendar.hpp"

namespace corvane {
namespace {

const Calendar& brazil_settlement() {
  static const Calendar calendar = Calendar::brazil(BrazilMarket::Settlement);
  return calendar;
}

// The count as the calendar gives it: business_days_between over consecutive pieces no
// wider than one calendar walk.
std::int64_t piecewise_calendar_count(Date first, Date last) {
  std::int64_t count = 0;
  for (;;) {
    const Date piece_end = last - first < Calendar::kMaxWalkDays ? last : first + (Calendar::kMaxWalkDays - 1);
    count += brazil_settlement().business_days_between(first, piece_end, true, true);
    if (piece_end == last) return count;
    first = piece_end + 1;
  }
}

// One day at a time: slow, so only over modest spans.
std::int64_t day_by_day_business_days(Date first, Date last) {
  std::int64_t count = 0;
  for (Date d = first; d <= last; d += 1) count += brazil_settlement().is_business_day(d) ? 1 : 0;
  return count;
}

std::string range_label(Date first, Date last) { return first.to_string() + " .. " + last.to_string(); }

TEST(Business252, CountsAgreeAcrossThreads) {
  // The first counts far from today build the year sums; every thread sees the same.
  const Date first(-200000, 1, 1), last(200000, 12, 31);
  std::vector<std::int64_t> counts(4);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    threads.emplace_back([&, i] { counts[i] = Business252().day_count(first, last); });
  }
  for (std::thread& t : threads) t.join();
  for (const std::int64_t n : counts) EXPECT_EQ(n, counts.front());
  EXPECT_EQ(counts.front(), Business252().day_count(first, Date(-1, 12, 31)) +
                                Business252().day_count(Date(0, 1, 1), last));
}

TEST(Business252, CountsEqualTheCalendarsOverRangesOfEveryKind) {
  const Date min = Date::min();
  const Date max = Date::max();
  const struct {
    Date first;
    Date last;
  } cases[] = {
      {Date(2024, 1, 1), Date(2024, 7, 1)},      // inside one tabulated year
      {Date(2350, 3, 1), Date(2350, 3, 31)},     // inside one year past the table
      {Date(-500, 2, 1), Date(-500, 11, 30)},    // inside one year before year 0
      {Date(2024, 12, 31), Date(2025, 1, 2)},    // a year end
      {Date(1899, 6, 1), Date(1900, 6, 30)},     // the table's first day
      {Date(2299, 6, 1), Date(2300, 6, 30)},     // the table's last day
      {Date(1899, 12, 31), Date(2300, 1, 1)},    // the whole table and a day either side
      {Date(1850, 3, 3), Date(2350, 10, 10)},
      {Date(-5, 7, 1), Date(5, 7, 1)},           // across year 0
      {Date(-1000, 1, 1), Date(-998, 12, 31)},   // whole negative years
      {Date(2040, 2, 2), Date(2060, 2, 2)},      // years are summed in blocks of 1024
      {Date(1020, 5, 5), Date(1030, 5, 5)},
      {Date(2025, 3, 17), Date(3025, 3, 17)},    // a thousand-year swap
      {Date(-3000, 8, 8), Date(2100, 8, 8)},     // several blocks, past one calendar walk
      {min, min + 800},                          // the first dates
      {min, Date(-259000, 1, 1)},
      {max - 800, max},                          // the last dates
      {Date(259000, 12, 31), max},
      {Date(2024, 8, 10), Date(2024, 8, 11)},    // a weekend
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(range_label(c.first, c.last));
    const std::int64_t expected = piecewise_calendar_count(c.first, c.last);
    EXPECT_EQ(Business252().day_count(c.first, c.last), expected);
    EXPECT_EQ(Business252().day_count(c.last, c.first), -expected);
  }
}

TEST(Business252, ShortRangesAnywhereMatchADayByDayCount) {
  // Deterministic spread of starts over the whole date range, lengths up to two years.
  std::uint64_t state = 20250317;
  const auto next = [&state] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return state >> 33;
  };
  const std::int64_t min = Date::min().days_since_epoch();
  const std::int64_t span = Date::max().days_since_epoch() - min - 800;
  for (int i = 0; i < 300; ++i) {
    const Date first = Date::from_days_since_epoch(min + static_cast<std::int64_t>(next() % span));
    const Date last = first + static_cast<std::int64_t>(next() % 800);
    SCOPED_TRACE(range_label(first, last));
    EXPECT_EQ(Business252().day_count(first, last), day_by_day_business_days(first, last));
  }
}

TEST(Business252, WholeRangeAddsUpFromItsParts) {
  const Date min = Date::min();
  const Date max = Date::max();
  const std::int64_t whole = Business252().day_count(min, max);
  // Two independent splits, and the ends against the calendar's own count.
  const Date a(-100000, 6, 15), b(-1, 12, 31), c(2300, 1, 1), d(150000, 2, 28);
  EXPECT_EQ(whole, Business252().day_count(min, a) + Business252().day_count(a + 1, c) +
                       Business252().day_count(c + 1, max));
  EXPECT_EQ(whole, Business252().day_count(min, b) + Business252().day_count(b + 1, d) +
                       Business252().day_count(d + 1, max));
  const Date three_thousand_years_in(-259143, 1, 1);
  EXPECT_EQ(Business252().day_count(min, three_thousand_years_in), piecewise_calendar_count(min, three_thousand_years_in));
  EXPECT_EQ(Business252().day_count(min, max), -Business252().day_count(max, min));
  // Between 248 and 258 business days in every year.
  const std::int64_t years = std::int64_t{Date::kMaxYear} - Date::kMinYear + 1;
  EXPECT_GT(whole, 248 * years);
  EXPECT_LT(whole, 258 * years);
}

}  // namespace
}  // namespace corvane
