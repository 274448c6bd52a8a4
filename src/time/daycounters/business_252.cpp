#include "time/daycounters/business_252.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>

#include "time/calendar.hpp"
#include "time/calendars/brazil.hpp"
#include "time/calendars/business_day_table.hpp"
#include "time/calendars/civil_day.hpp"

namespace corvane {
namespace {

using internal::floor_div;
using internal::floor_mod;

std::int64_t new_year(std::int64_t year) { return internal::days_from_civil(year, 1, 1); }

// Monday-to-Friday days before `serial`, counted from Monday 1970-01-05 (serial 4).
std::int64_t weekdays_before(std::int64_t serial) {
  const std::int64_t k = serial - 4;
  return 5 * floor_div(k, 7) + std::min<std::int64_t>(floor_mod(k, 7), 5);
}

// Business days of [first, last], both in `year`: the weekdays less the year's holidays
// that fall on them, a dozen dates whatever the span.
std::int64_t business_days_by_rule(std::int64_t year, std::int64_t first, std::int64_t last) {
  std::int64_t count = weekdays_before(last + 1) - weekdays_before(first);
  const std::int64_t start = new_year(year);
  const BrazilHolidays holidays = brazil_holidays(static_cast<std::int32_t>(year), BrazilMarket::Settlement);
  for (std::size_t i = 0; i < holidays.size; ++i) {
    const std::int64_t s = start + holidays.day_of_year[i] - 1;
    const Weekday w = weekday_of_serial(s);
    if (s >= first && s <= last && w != Weekday::Saturday && w != Weekday::Sunday) --count;
  }
  return count;
}

// Business days of [first, last], both in `year`. The calendar's table covers whole years,
// so a year is answered either by its popcounts or by the rule.
std::int64_t business_days_within_year(std::int64_t year, std::int64_t first, std::int64_t last) {
  if (BusinessDayTable::covers(first)) {
    static const Calendar brazil = Calendar::brazil(BrazilMarket::Settlement);
    return brazil.business_days_between(Date::from_days_since_epoch(first),
                                        Date::from_days_since_epoch(last), true, true);
  }
  return business_days_by_rule(year, first, last);
}

// Whole years are summed in blocks of 1024: a block is counted year by year the first time
// a count reaches it and never changes afterwards (std::call_once makes the build safe from
// any thread), so a count over centuries costs a few lookups, in 3025 as in 2025.
constexpr std::int64_t kYearsPerBlock = 1024;
constexpr std::size_t kBlocks =
    static_cast<std::size_t>((std::int64_t{Date::kMaxYear} + 1 - Date::kMinYear) / kYearsPerBlock + 1);
// Entry k: the business days of the block's first k years.
using YearBlock = std::array<std::int32_t, kYearsPerBlock + 1>;

const YearBlock& year_block(std::size_t b) {
  static std::array<std::once_flag, kBlocks> built;
  static std::array<std::unique_ptr<const YearBlock>, kBlocks> blocks;
  std::call_once(built[b], [b] {
    auto block = std::make_unique<YearBlock>();
    const std::int64_t first_year = Date::kMinYear + static_cast<std::int64_t>(b) * kYearsPerBlock;
    (*block)[0] = 0;
    for (std::size_t k = 0; k < kYearsPerBlock; ++k) {
      const std::int64_t y = first_year + static_cast<std::int64_t>(k);
      const std::int64_t days = business_days_within_year(y, new_year(y), new_year(y + 1) - 1);
      (*block)[k + 1] = (*block)[k] + static_cast<std::int32_t>(days);
    }
    blocks[b] = std::move(block);
  });
  return *blocks[b];
}

// Business days of the whole years from_year to to_year - 1.
std::int64_t business_days_of_years(std::int64_t from_year, std::int64_t to_year) {
  if (from_year >= to_year) return 0;
  const auto block_of = [](std::int64_t year) {
    return static_cast<std::size_t>((year - Date::kMinYear) / kYearsPerBlock);
  };
  const auto index_of = [](std::int64_t year) {
    return static_cast<std::size_t>((year - Date::kMinYear) % kYearsPerBlock);
  };
  const std::size_t b1 = block_of(from_year), b2 = block_of(to_year);
  const std::size_t k1 = index_of(from_year), k2 = index_of(to_year);
  if (b1 == b2) return year_block(b1)[k2] - year_block(b1)[k1];
  std::int64_t total = year_block(b1)[kYearsPerBlock] - year_block(b1)[k1];
  for (std::size_t b = b1 + 1; b < b2; ++b) total += year_block(b)[kYearsPerBlock];
  if (k2 > 0) total += year_block(b2)[k2];
  return total;
}

// Business days of [first, last], first <= last: the partial years at either end, and the
// whole years between.
std::int64_t business_days_in(std::int64_t first, std::int64_t last) {
  const std::int64_t y1 = internal::civil_from_days(first).year;
  const std::int64_t y2 = internal::civil_from_days(last).year;
  if (y1 == y2) return business_days_within_year(y1, first, last);
  return business_days_within_year(y1, first, new_year(y1 + 1) - 1) +
         business_days_of_years(y1 + 1, y2) + business_days_within_year(y2, new_year(y2), last);
}

}  // namespace

std::int64_t Business252::day_count(Date start, Date end) const {
  const std::int64_t a = start.days_since_epoch();
  const std::int64_t b = end.days_since_epoch();
  return b < a ? -business_days_in(b, a) : business_days_in(a, b);
}

double Business252::year_fraction(Date start, Date end) const {
  return static_cast<double>(day_count(start, end)) / 252.0;
}

}  // namespace corvane
