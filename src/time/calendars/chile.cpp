#include "time/calendars/chile.hpp"

#include "time/calendars/easter.hpp"

namespace corvane {
namespace {

using W = Weekday;

bool is_new_year(const CivilDay& d) {
  // Since 2016 a Sunday New Year's Day also closes the Monday after.
  return d.is(1, 1) || (d.year >= 2016 && d.is(1, 2) && d.weekday == W::Monday);
}

bool is_saint_peter_and_saint_paul_day(const CivilDay& d) {
  return (d.month == 6 && d.is_weekday_between(W::Monday, 26, 29)) ||
         (d.is(7, 2) && d.weekday == W::Monday);
}

bool is_independence_day(const CivilDay& d) {
  // 18 September, bridged from a Monday 17th since 2007 and from a Friday 17th since 2016.
  if (d.is(9, 18)) return true;
  if (!d.is(9, 17)) return false;
  return (d.weekday == W::Monday && d.year >= 2007) || (d.weekday == W::Friday && d.year >= 2016);
}

bool is_army_day(const CivilDay& d) {
  return d.is(9, 19) || (d.year >= 2007 && d.is(9, 20) && d.weekday == W::Friday);
}

bool is_discovery_of_two_worlds(const CivilDay& d) {
  return (d.month == 10 && d.is_weekday_between(W::Monday, 9, 12)) ||
         (d.is(10, 15) && d.weekday == W::Monday);
}

bool is_reformation_day(const CivilDay& d) {
  // From 2008: on a Tuesday 31 October it moves to the Friday before, on a Wednesday to the
  // Friday after.
  if (d.year < 2008) return false;
  if (d.is(10, 31)) return d.weekday != W::Tuesday && d.weekday != W::Wednesday;
  return (d.is(10, 27) || d.is(11, 2)) && d.weekday == W::Friday;
}

bool is_good_friday_or_holy_saturday(const CivilDay& d) {
  const std::uint32_t easter = easter_monday(d.year);
  return d.day_of_year == easter - 3 || d.day_of_year == easter - 2;
}

bool is_fixed_holiday(const CivilDay& d) {
  // Labour, Navy, Aboriginal Peoples (from 2021), Mount Carmel, Assumption, All Saints,
  // Immaculate Conception, Christmas and the bank year-end closing.
  return d.is(5, 1) || d.is(5, 21) || (d.year >= 2021 && d.is(6, 21)) || d.is(7, 16) ||
         d.is(8, 15) || d.is(11, 1) || d.is(12, 8) || d.is(12, 25) || d.is(12, 31);
}

}  // namespace

std::string_view chile_market_name(ChileMarket) { return "SSE"; }

bool chile_is_business_day(const CivilDay& day) {
  if (day.is_weekend() || is_new_year(day) || is_good_friday_or_holy_saturday(day)) return false;
  return !(is_fixed_holiday(day) || is_saint_peter_and_saint_paul_day(day) ||
           is_independence_day(day) || is_army_day(day) || is_discovery_of_two_worlds(day) ||
           is_reformation_day(day));
}

}  // namespace corvane
