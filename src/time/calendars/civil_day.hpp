// CivilDay: the facts a holiday rule reads off one day (year, month, day, weekday, day of
// the year), decoded once from a day serial so each rule is plain arithmetic on fields.
//
//   const CivilDay day = CivilDay::from_serial(serial_from_civil(2024, 12, 25));  // a Wednesday
#pragma once

#include <cstdint>

#include "time/conventions.hpp"
#include "time/internal/civil.hpp"

namespace corvane {

// Days since 1970-01-01 (negative before it) of a proleptic Gregorian date.
constexpr std::int64_t serial_from_civil(std::int32_t year, std::uint32_t month, std::uint32_t day) {
  return internal::days_from_civil(year, month, day);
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

inline Weekday weekday_of_serial(std::int64_t serial) {
  // 1970-01-01 was a Thursday (5 when Sunday is 1).
  return static_cast<Weekday>(internal::floor_mod(serial + 4, 7) + 1);
}

// Inline: the business-day conventions decode a day or two per adjustment, which is most
// of what a long schedule costs.
inline CivilDay CivilDay::from_serial(std::int64_t serial) {
  const internal::CivilFields c = internal::civil_from_days(serial);
  CivilDay out;
  out.year = static_cast<std::int32_t>(c.year);
  out.month = c.month;
  out.day = c.day;
  out.day_of_year = static_cast<std::uint32_t>(serial - internal::days_from_civil(c.year, 1, 1) + 1);
  out.weekday = weekday_of_serial(serial);
  return out;
}

}  // namespace corvane
