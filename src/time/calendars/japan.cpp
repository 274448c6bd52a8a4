#include "time/calendars/japan.hpp"

#include <cmath>

namespace corvane {
namespace {

using W = Weekday;

constexpr std::int64_t kSubstituteStart = serial_from_civil(1973, 4, 12);
constexpr std::int64_t kBridgeStart = serial_from_civil(1986, 1, 1);
constexpr std::int64_t kChainedSubstituteStart = serial_from_civil(2007, 1, 1);

bool national_holiday_at(std::int64_t serial) {
  return japan_national_holiday(CivilDay::from_serial(serial));
}

bool is_olympic_year(std::int32_t y) { return y == 2020 || y == 2021; }

}  // namespace

// The mean tropical year (0.242194 days a year past 365) drifts the equinox, and each
// Gregorian leap day pulls it back by one; the fused multiply-add keeps the result on the
// same side of an integer as the official tables.
std::uint32_t japan_equinox_day(std::int32_t year, std::uint32_t month) {
  const std::int64_t y = year;
  const std::int64_t leap_days = y / 4 - y / 100 + y / 400;
  const double base = month == 3 ? (y >= 1980 ? 20.8431 : 20.8357) : (y >= 1980 ? 23.2488 : 23.2588);
  const double day = std::fma(static_cast<double>(y - 1980), 0.242194, base) -
                     static_cast<double>(leap_days - 480);
  return static_cast<std::uint32_t>(std::floor(day));
}

bool japan_national_holiday(const CivilDay& d) {
  if (d.year < 1948 || (d.year == 1948 && (d.month < 7 || (d.month == 7 && d.day < 20)))) {
    return false;
  }
  const std::int32_t y = d.year;
  const std::uint32_t n = d.day;
  switch (d.month) {
    case 1:  // New Year's Day; Coming of Age Day
      return n == 1 || (y <= 1999 ? n == 15 : d.is_weekday_between(W::Monday, 8, 14));
    case 2:  // National Foundation Day; Emperor's Birthday (Naruhito); Showa state funeral
      return (y >= 1967 && n == 11) || (y >= 2020 && n == 23) || (y == 1989 && n == 24);
    case 3:
      return n == japan_equinox_day(y, 3);
    case 4:  // Showa Day; wedding of Crown Prince Akihito
      return n == 29 || (y == 1959 && n == 10);
    case 5:  // Constitution, Greenery (on 4 May since 2007), Children's; 2019 enthronement
      return n == 3 || n == 5 || (y >= 2007 && n == 4) || (y == 2019 && n == 1);
    case 6:  // wedding of Crown Prince Naruhito
      return y == 1993 && n == 9;
    case 7:  // Marine Day, moved around the Tokyo Olympics
      if (y == 2020) return n == 23 || n == 24;
      if (y == 2021) return n == 22 || n == 23;
      if (y >= 1996 && y <= 2002) return n == 20;
      return y >= 2003 && d.is_weekday_between(W::Monday, 15, 21);
    case 8:  // Mountain Day, moved around the Tokyo Olympics
      if (y == 2020) return n == 10;
      if (y == 2021) return n == 8;
      return y >= 2016 && n == 11;
    case 9:  // Autumnal Equinox; Respect for the Aged Day
      if (n == japan_equinox_day(y, 9)) return true;
      if (y >= 1966 && y <= 2002) return n == 15;
      return y >= 2003 && d.is_weekday_between(W::Monday, 15, 21);
    case 10:  // Sports Day (moved to July in the Olympic years); 2019 enthronement ceremony
      if (y == 2019 && n == 22) return true;
      if (y >= 1966 && y <= 1999) return n == 10;
      return y >= 2000 && !is_olympic_year(y) && d.is_weekday_between(W::Monday, 8, 14);
    case 11:  // Culture Day, Labour Thanksgiving; 1990 enthronement ceremony
      return n == 3 || n == 23 || (y == 1990 && n == 12);
    case 12:  // Emperor's Birthday (Akihito)
      return y >= 1989 && y <= 2018 && n == 23;
    default:
      return false;
  }
}

bool japan_is_business_day(std::int64_t serial) {
  const CivilDay d = CivilDay::from_serial(serial);
  if (d.is_weekend() || japan_national_holiday(d)) return false;
  if ((d.month == 1 && d.day <= 3) || d.is(12, 31)) return false;
  if (serial >= kBridgeStart && national_holiday_at(serial - 1) && national_holiday_at(serial + 1)) {
    return false;
  }
  if (serial < kSubstituteStart) return true;
  // The substitute of a Sunday holiday is the first following day that is not itself a
  // national holiday; before 2007 only the Monday right after counted.
  std::int64_t previous = serial - 1;
  if (serial >= kChainedSubstituteStart) {
    while (weekday_of_serial(previous) != W::Sunday && national_holiday_at(previous)) --previous;
  }
  return !(weekday_of_serial(previous) == W::Sunday && national_holiday_at(previous));
}

}  // namespace corvane
