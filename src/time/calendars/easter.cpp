#include "time/calendars/easter.hpp"

#include "time/date.hpp"
#include "time/internal/civil.hpp"

namespace corvane {

// Floor division and modulo, so the computus also holds for years before year 0.
using internal::floor_div;
using internal::floor_mod;

// The anonymous Gregorian algorithm (Meeus/Jones/Butcher). It is exact for every Gregorian
// year, so no year range is tabulated and far-future dates (a 2250 TARGET question, a
// long-dated schedule) are answered like any other.
std::uint32_t easter_monday(std::int32_t year) {
  const std::int64_t y = year;
  const std::int64_t a = floor_mod(y, 19);
  const std::int64_t b = floor_div(y, 100);
  const std::int64_t c = floor_mod(y, 100);
  const std::int64_t d = floor_div(b, 4);
  const std::int64_t e = floor_mod(b, 4);
  const std::int64_t f = floor_div(b + 8, 25);
  const std::int64_t g = floor_div(b - f + 1, 3);
  const std::int64_t h = floor_mod(19 * a + b - d - g + 15, 30);
  const std::int64_t i = floor_div(c, 4);
  const std::int64_t k = floor_mod(c, 4);
  const std::int64_t l = floor_mod(32 + 2 * e + 2 * i - h - k, 7);
  const std::int64_t m = floor_div(a + 11 * h + 22 * l, 451);
  const std::int64_t month = floor_div(h + l - 7 * m + 114, 31);  // 3 or 4
  const std::int64_t day = floor_mod(h + l - 7 * m + 114, 31) + 1;
  const std::int64_t days_before_march = is_leap_year(y) ? 60 : 59;
  const std::int64_t sunday = days_before_march + (month == 4 ? 31 : 0) + day;
  return static_cast<std::uint32_t>(sunday + 1);
}

}  // namespace corvane
