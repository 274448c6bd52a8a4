/*
 * Rejects weekends first, then fixed dates and Easter-based closings by year, and accepts whatever
 * is left.
 */
#include "time/calendars/target.hpp"

#include "time/calendars/easter.hpp"

namespace corvane {

bool target_is_business_day(const CivilDay& day) {
  if (day.is_weekend()) return false;
  const std::int32_t y = day.year;
  if (day.is(1, 1) || day.is(12, 25)) return false;
  if (y >= 2000) {
    const std::uint32_t easter = easter_monday(y);
    // Three days before Easter Monday is Good Friday: in 2024, 92 - 3 = 89, 29 March.
    if (day.day_of_year == easter - 3 || day.day_of_year == easter) return false;
    if (day.is(5, 1) || day.is(12, 26)) return false;
  }
  if (day.is(12, 31) && (y == 1998 || y == 1999 || y == 2001)) return false;
  return true;
}

}  // namespace corvane
