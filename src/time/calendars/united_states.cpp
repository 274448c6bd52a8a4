#include "time/calendars/united_states.hpp"

#include "time/calendars/easter.hpp"

namespace corvane {
namespace {

using W = Weekday;

// A fixed-date holiday on a Saturday is observed the Friday before, on a Sunday the
// Monday after.
bool is_observed(const CivilDay& d, std::uint32_t month, std::uint32_t day) {
  if (d.month != month) return false;
  return d.day == day || (d.day == day + 1 && d.weekday == W::Monday) ||
         (d.day == day - 1 && d.weekday == W::Friday);
}

bool is_shared_holiday(const CivilDay& d) {
  const std::int32_t y = d.year;
  // The Uniform Monday Holiday Act moved Washington's Birthday and Memorial Day to Mondays
  // from 1971.
  const bool washington = y <= 1970 ? is_observed(d, 2, 22)
                                    : d.month == 2 && d.is_weekday_between(W::Monday, 15, 21);
  const bool memorial = y <= 1970 ? is_observed(d, 5, 30)
                                  : d.month == 5 && d.is_weekday_between(W::Monday, 25, 31);
  const bool thanksgiving = d.month == 11 && d.is_weekday_between(W::Thursday, 22, 28);
  return washington || memorial || is_observed(d, 7, 4) || thanksgiving || is_observed(d, 12, 25);
}

bool is_sofr_holiday(const CivilDay& d) {
  const std::int32_t y = d.year;
  // The bond market does not close on the Friday before a Saturday New Year's Day: that
  // Friday belongs to the previous year's last trading session.
  if (d.is(1, 1) || (d.month == 1 && d.day == 2 && d.weekday == W::Monday)) return true;
  if (y >= 1983 && d.month == 1 && d.is_weekday_between(W::Monday, 15, 21)) return true;
  if (d.day_of_year == easter_monday(y) - 3) return true;
  if (y >= 2022 && is_observed(d, 6, 19)) return true;
  if (d.month == 9 && d.is_weekday_between(W::Monday, 1, 7)) return true;
  if (y >= 1971 && d.month == 10 && d.is_weekday_between(W::Monday, 8, 14)) return true;
  // Veterans Day was the fourth Monday of October from 1971 to 1977.
  if (y >= 1971 && y <= 1977) {
    if (d.month == 10 && d.is_weekday_between(W::Monday, 22, 28)) return true;
  } else if (d.is(11, 11) || (d.month == 11 && d.day == 12 && d.weekday == W::Monday)) {
    return true;
  }
  // Reagan memorial day (2004), Hurricane Sandy (2012), George H. W. Bush memorial (2018),
  // Carter memorial day (2025): the bond market closed, and no SOFR was published for them.
  return (y == 2004 && d.is(6, 11)) || (y == 2012 && d.is(10, 30)) || (y == 2018 && d.is(12, 5)) ||
         (y == 2025 && d.is(1, 9));
}

}  // namespace

std::string_view united_states_market_name(UnitedStatesMarket market) {
  switch (market) {
    case UnitedStatesMarket::Settlement: return "Settlement";
    case UnitedStatesMarket::LiborImpact: return "LiborImpact";
    case UnitedStatesMarket::Nyse: return "Nyse";
    case UnitedStatesMarket::GovernmentBond: return "GovernmentBond";
    case UnitedStatesMarket::Nerc: return "Nerc";
    case UnitedStatesMarket::FederalReserve: return "FederalReserve";
    case UnitedStatesMarket::Sofr: return "Sofr";
  }
  return "Sofr";
}

bool united_states_is_business_day(const CivilDay& day, UnitedStatesMarket market) {
  if (day.is_weekend()) return false;
  if (is_shared_holiday(day)) return false;
  return market != UnitedStatesMarket::Sofr || !is_sofr_holiday(day);
}

}  // namespace corvane
