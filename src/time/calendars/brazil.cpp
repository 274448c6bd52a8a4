#include "time/calendars/brazil.hpp"

#include "time/calendars/easter.hpp"

namespace corvane {
namespace {

bool is_national_fixed_holiday(const CivilDay& d) {
  // New Year, Tiradentes, Labour, Independence, Aparecida, All Souls, Republic, Christmas.
  return d.is(1, 1) || d.is(4, 21) || d.is(5, 1) || d.is(9, 7) || d.is(10, 12) || d.is(11, 2) ||
         d.is(11, 15) || d.is(12, 25);
}

bool is_exchange_fixed_holiday(const CivilDay& d) {
  // São Paulo anniversary, Constitutionalist Revolution, Black Consciousness (from 2007),
  // Christmas Eve, and the exchange's year-end closing on the last weekday of December.
  if (d.is(1, 25) || d.is(7, 9) || d.is(12, 24) || d.is(12, 31)) return true;
  if (d.year >= 2007 && d.is(11, 20)) return true;
  return d.month == 12 && (d.day == 29 || d.day == 30) && d.weekday == Weekday::Friday;
}

bool is_easter_holiday(const CivilDay& d) {
  // Carnival Monday and Tuesday, Good Friday, Corpus Christi.
  const std::uint32_t easter = easter_monday(d.year);
  const std::uint32_t n = d.day_of_year;
  return n == easter - 49 || n == easter - 48 || n == easter - 3 || n == easter + 59;
}

}  // namespace

std::string_view brazil_market_name(BrazilMarket market) {
  return market == BrazilMarket::Exchange ? "Exchange" : "Settlement";
}

bool brazil_is_business_day(const CivilDay& day, BrazilMarket market) {
  if (day.is_weekend() || is_national_fixed_holiday(day)) return false;
  if (market == BrazilMarket::Exchange && is_exchange_fixed_holiday(day)) return false;
  return !is_easter_holiday(day);
}

}  // namespace corvane
