#include "time/calendars/united_kingdom.hpp"

#include "time/calendars/easter.hpp"

namespace corvane {
namespace {

bool is_new_year(const CivilDay& d) {
  // A New Year's Day on a weekend is replaced by the following Monday.
  return d.is(1, 1) || (d.month == 1 && d.is_weekday_between(Weekday::Monday, 2, 3));
}

bool is_early_may(const CivilDay& d) {
  // In 1995 (VE Day fiftieth anniversary) and 2020 (seventy-fifth) it moved to 8 May.
  if (d.year == 1995 || d.year == 2020) return d.is(5, 8);
  return d.month == 5 && d.is_weekday_between(Weekday::Monday, 1, 7);
}

bool is_spring(const CivilDay& d) {
  // Jubilee years replaced the late-May bank holiday with two days in early June.
  switch (d.year) {
    case 2002: return d.is(6, 3) || d.is(6, 4);
    case 2012: return d.is(6, 4) || d.is(6, 5);
    case 2022: return d.is(6, 2) || d.is(6, 3);
    default: return d.month == 5 && d.is_weekday_between(Weekday::Monday, 25, 31);
  }
}

bool is_christmas(const CivilDay& d) {
  // Christmas and Boxing Day falling on a weekend are replaced on the next Monday/Tuesday.
  if (d.month != 12) return false;
  if (d.day == 25 || d.day == 26) return true;
  return (d.day == 27 || d.day == 28) &&
         (d.weekday == Weekday::Monday || d.weekday == Weekday::Tuesday);
}

bool is_one_off(const CivilDay& d) {
  // Millennium, royal wedding, state funeral of Elizabeth II, coronation of Charles III.
  return (d.year == 1999 && d.is(12, 31)) || (d.year == 2011 && d.is(4, 29)) ||
         (d.year == 2022 && d.is(9, 19)) || (d.year == 2023 && d.is(5, 8));
}

}  // namespace

bool united_kingdom_is_business_day(const CivilDay& day) {
  if (day.is_weekend()) return false;
  const std::uint32_t easter = easter_monday(day.year);
  if (day.day_of_year == easter - 3 || day.day_of_year == easter) return false;
  if (is_new_year(day) || is_early_may(day) || is_spring(day) || is_christmas(day) ||
      is_one_off(day)) {
    return false;
  }
  if (day.month == 8 && day.is_weekday_between(Weekday::Monday, 25, 31)) return false;
  return true;
}

}  // namespace corvane
