// CivilDay: the facts a holiday rule reads off one day (year, month, day, weekday, day of
// the year), decoded once from a day serial so each rule is plain arithmetic on fields.
//
//   const CivilDay day = CivilDay::from_serial(serial_from_civil(2024, 12, 25));  // a Wednesday
#pragma once

#include <cstdint>

#include "time/conventions.hpp"

namespace corvane {

// Days since 1970-01-01 (negative before it) of a proleptic Gregorian date. Counts in
// 400-year eras starting 1 March, so the leap day is the last day of its year and every
// era has the same 146097 days.
constexpr std::int64_t serial_from_civil(std::int32_t year, std::uint32_t month, std::uint32_t day) {
  const std::int64_t y = static_cast<std::int64_t>(year) - (month <= 2 ? 1 : 0);
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t year_of_era = y - era * 400;
  const std::int64_t m = month;
  const std::int64_t day_of_era_year = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + day - 1;
  const std::int64_t day_of_era =
      year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_era_year;
  return era * 146097 + day_of_era - 719468;
}

struct CivilDay {
  std::int32_t year;
  std::uint32_t month;        // 1 to 12
  std::uint32_t day;          // 1 to 31
  std::uint32_t day_of_year;  // 1 to 366
  Weekday weekday;

  static CivilDay from_serial(std::int64_t serial);

  bool is_weekend() const { return weekday == Weekday::Saturday || weekday == Weekday::Sunday; }
  bool is(std::uint32_t m, std::uint32_t d) const { return month == m && day == d; }
  // A given weekday whose day of the month lies in [first, last], e.g. the third Monday.
  bool is_weekday_between(Weekday w, std::uint32_t first, std::uint32_t last) const {
    return weekday == w && day >= first && day <= last;
  }
};

Weekday weekday_of_serial(std::int64_t serial);

}  // namespace corvane
