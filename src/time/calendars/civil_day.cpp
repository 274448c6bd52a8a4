/*
 * Decodes a day serial into calendar fields by integer arithmetic, working in 400-year eras whose
 * years begin on 1 March so that the leap day falls last.
 */
#include "time/calendars/civil_day.hpp"

namespace corvane {
namespace {

constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  // Division truncates toward zero, so a negative inexact quotient needs 1 less: -1 / 7 gives 0,
  // floored to -1.
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

constexpr bool is_leap(std::int64_t year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// Days before the first of each month in a common year.
constexpr std::uint32_t kDaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

}  // namespace

Weekday weekday_of_serial(std::int64_t serial) {
  // 1970-01-01 was a Thursday (5 when Sunday is 1).
  const std::int64_t shifted = serial + 4;
  const std::int64_t index = shifted - 7 * floor_div(shifted, 7);
  return static_cast<Weekday>(index + 1);
}

CivilDay CivilDay::from_serial(std::int64_t serial) {
  const std::int64_t z = serial + 719468;
  const std::int64_t era = floor_div(z, 146097);
  const std::int64_t day_of_era = z - era * 146097;
  // Without the last term, day 146096, the 29 February that ends an era, would land in year 400;
  // with it, 145999 / 365 gives 399.
  const std::int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::int64_t day_of_march_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const std::int64_t mp = (5 * day_of_march_year + 2) / 153;
  const std::int64_t d = day_of_march_year - (153 * mp + 2) / 5 + 1;
  // mp is 0 for March, so 10 and 11 are January and February of the next civil year.
  const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t y = year_of_era + era * 400 + (m <= 2 ? 1 : 0);

  CivilDay out;
  out.year = static_cast<std::int32_t>(y);
  out.month = static_cast<std::uint32_t>(m);
  out.day = static_cast<std::uint32_t>(d);
  out.day_of_year = kDaysBeforeMonth[m - 1] + out.day + (m > 2 && is_leap(y) ? 1 : 0);
  out.weekday = weekday_of_serial(serial);
  return out;
}

}  // namespace corvane
