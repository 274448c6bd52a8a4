#include "time/calendars/brazil.hpp"

#include <algorithm>
#include <utility>

#include "time/calendars/easter.hpp"
#include "time/date.hpp"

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

constexpr std::uint32_t kDaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

std::uint32_t day_of_year(std::int32_t year, std::uint32_t month, std::uint32_t day) {
  return kDaysBeforeMonth[month - 1] + day + (month > 2 && is_leap_year(year) ? 1 : 0);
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

// Mirrors the rule above date for date; the tests hold the two together over centuries on
// either side of year 0.
BrazilHolidays brazil_holidays(std::int32_t year, BrazilMarket market) {
  BrazilHolidays out;
  const auto add = [&](std::uint32_t n) { out.day_of_year[out.size++] = n; };
  const auto add_date = [&](std::uint32_t month, std::uint32_t day) { add(day_of_year(year, month, day)); };
  for (const auto& [month, day] : {std::pair{1U, 1U}, {4U, 21U}, {5U, 1U}, {9U, 7U}, {10U, 12U},
                                   {11U, 2U}, {11U, 15U}, {12U, 25U}}) {
    add_date(month, day);
  }
  const std::uint32_t easter = easter_monday(year);
  for (const std::uint32_t n : {easter - 49, easter - 48, easter - 3, easter + 59}) add(n);
  if (market == BrazilMarket::Exchange) {
    for (const auto& [month, day] : {std::pair{1U, 25U}, {7U, 9U}, {12U, 24U}, {12U, 31U}}) {
      add_date(month, day);
    }
    if (year >= 2007) add_date(11, 20);
    const std::int64_t new_year = serial_from_civil(year, 1, 1);
    for (const std::uint32_t day : {29U, 30U}) {
      const std::uint32_t n = day_of_year(year, 12, day);
      if (weekday_of_serial(new_year + n - 1) == Weekday::Friday) add(n);
    }
  }
  const auto first = out.day_of_year.begin();
  const auto last = first + static_cast<std::ptrdiff_t>(out.size);
  std::sort(first, last);
  out.size = static_cast<std::size_t>(std::unique(first, last) - first);
  return out;
}

}  // namespace corvane
