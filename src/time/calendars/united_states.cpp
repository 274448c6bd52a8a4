#include "time/calendars/united_states.hpp"

#include <algorithm>
#include <limits>
#include <span>

#include "time/calendars/easter.hpp"

namespace corvane {
namespace {

using W = Weekday;

// The US holidays some market closes on. Where a holiday's date changed by law (the Monday
// holidays of 1971, Veterans Day back to 11 November in 1978) the date rule follows the
// law for every market; which holidays a market keeps, from when, and how it moves one
// that falls on a weekend is the market's own, in its table below.
enum class UsHoliday : std::uint8_t {
  NewYearsDay,
  MartinLutherKingDay,
  WashingtonsBirthday,
  GoodFriday,
  MemorialDay,
  Juneteenth,
  IndependenceDay,
  LaborDay,
  ColumbusDay,
  VeteransDay,
  ThanksgivingDay,
  ChristmasDay,
  ElectionDay,
};

// How a market observes a fixed-date holiday that falls on a weekend.
enum class UsObservance : std::uint8_t {
  // Saturday on the Friday before, Sunday on the Monday after: the federal rule, which
  // moves a Saturday New Year's Day to Friday 31 December.
  FridayOrMonday,
  // Sunday on the Monday after; a Saturday holiday is not made up on the Friday.
  MondayOnly,
};

// One row of a market's table: the holiday, its weekend observance, and the years (of the
// holiday, so a 1 January observed on 31 December counts in the new year) in which the
// market closed on it, less the years it opened anyway.
struct UsHolidayRule {
  UsHoliday holiday;
  UsObservance observance = UsObservance::FridayOrMonday;
  std::int32_t first_year = std::numeric_limits<std::int32_t>::min();
  std::int32_t last_year = std::numeric_limits<std::int32_t>::max();
  std::span<const std::int32_t> open_years = {};
};

struct UsClosing {
  std::int32_t year;
  std::uint32_t month;
  std::uint32_t day;
};

struct UsMarketRules {
  std::span<const UsHolidayRule> holidays;
  std::span<const UsClosing> closings;
};

// Whether `d` is the day a market observes the fixed date month/day.
bool observes_fixed_date(const CivilDay& d, std::uint32_t month, std::uint32_t day,
                         UsObservance observance) {
  if (d.is(month, day)) return true;
  if (d.weekday == W::Monday && d.month == month && d.day == day + 1) return true;
  if (observance == UsObservance::MondayOnly || d.weekday != W::Friday) return false;
  // 1 January is the only fixed holiday on the first of a month.
  if (day == 1) return month == 1 && d.is(12, 31);
  return d.month == month && d.day + 1 == day;
}

bool falls_on(const CivilDay& d, UsHoliday holiday, UsObservance observance) {
  const std::int32_t y = d.year;
  switch (holiday) {
    case UsHoliday::NewYearsDay: return observes_fixed_date(d, 1, 1, observance);
    case UsHoliday::MartinLutherKingDay: return d.month == 1 && d.is_weekday_between(W::Monday, 15, 21);
    // The Uniform Monday Holiday Act moved Washington's Birthday and Memorial Day to
    // Mondays from 1971.
    case UsHoliday::WashingtonsBirthday:
      return y <= 1970 ? observes_fixed_date(d, 2, 22, observance)
                       : d.month == 2 && d.is_weekday_between(W::Monday, 15, 21);
    // Good Friday falls between 20 March and 23 April; the month spares most days the
    // computus.
    case UsHoliday::GoodFriday:
      return (d.month == 3 || d.month == 4) && d.day_of_year == easter_monday(y) - 3;
    case UsHoliday::MemorialDay:
      return y <= 1970 ? observes_fixed_date(d, 5, 30, observance)
                       : d.month == 5 && d.is_weekday_between(W::Monday, 25, 31);
    case UsHoliday::Juneteenth: return observes_fixed_date(d, 6, 19, observance);
    case UsHoliday::IndependenceDay: return observes_fixed_date(d, 7, 4, observance);
    case UsHoliday::LaborDay: return d.month == 9 && d.is_weekday_between(W::Monday, 1, 7);
    case UsHoliday::ColumbusDay: return d.month == 10 && d.is_weekday_between(W::Monday, 8, 14);
    // Veterans Day was the fourth Monday of October from 1971 to 1977.
    case UsHoliday::VeteransDay:
      return y >= 1971 && y <= 1977 ? d.month == 10 && d.is_weekday_between(W::Monday, 22, 28)
                                    : observes_fixed_date(d, 11, 11, observance);
    case UsHoliday::ThanksgivingDay: return d.month == 11 && d.is_weekday_between(W::Thursday, 22, 28);
    case UsHoliday::ChristmasDay: return observes_fixed_date(d, 12, 25, observance);
    // The Tuesday after the first Monday of November.
    case UsHoliday::ElectionDay: return d.month == 11 && d.is_weekday_between(W::Tuesday, 2, 8);
  }
  return false;
}

bool closes_on(const CivilDay& d, const UsHolidayRule& rule) {
  if (!falls_on(d, rule.holiday, rule.observance)) return false;
  const std::int32_t year =
      rule.holiday == UsHoliday::NewYearsDay && d.is(12, 31) ? d.year + 1 : d.year;
  return year >= rule.first_year && year <= rule.last_year &&
         std::find(rule.open_years.begin(), rule.open_years.end(), year) == rule.open_years.end();
}

using enum UsHoliday;
constexpr UsObservance kMondayOnly = UsObservance::MondayOnly;

// The federal holidays (5 U.S.C. 6103), observed as federal offices observe them. Martin
// Luther King Day was first observed in 1986 and Juneteenth, enacted on 17 June 2021 and
// observed by federal offices the next day at a day's notice, first closed the banks and
// markets in 2022. Columbus Day became a legal holiday with the Monday holidays of 1971,
// Armistice (later Veterans) Day in 1938.
constexpr UsHolidayRule kSettlementHolidays[] = {
    {.holiday = NewYearsDay},
    {.holiday = MartinLutherKingDay, .first_year = 1986},
    {.holiday = WashingtonsBirthday},
    {.holiday = MemorialDay},
    {.holiday = Juneteenth, .first_year = 2022},
    {.holiday = IndependenceDay},
    {.holiday = LaborDay},
    {.holiday = ColumbusDay, .first_year = 1971},
    {.holiday = VeteransDay, .first_year = 1938},
    {.holiday = ThanksgivingDay},
    {.holiday = ChristmasDay},
};

// The Federal Reserve Banks close on the federal holidays, on the Monday after one that
// falls on a Sunday, and stay open on the Friday before one that falls on a Saturday.
constexpr UsHolidayRule kFederalReserveHolidays[] = {
    {.holiday = NewYearsDay, .observance = kMondayOnly},
    {.holiday = MartinLutherKingDay, .first_year = 1986},
    {.holiday = WashingtonsBirthday, .observance = kMondayOnly},
    {.holiday = MemorialDay, .observance = kMondayOnly},
    {.holiday = Juneteenth, .observance = kMondayOnly, .first_year = 2022},
    {.holiday = IndependenceDay, .observance = kMondayOnly},
    {.holiday = LaborDay},
    {.holiday = ColumbusDay, .first_year = 1971},
    {.holiday = VeteransDay, .observance = kMondayOnly, .first_year = 1938},
    {.holiday = ThanksgivingDay},
    {.holiday = ChristmasDay, .observance = kMondayOnly},
};

// The exchange moves a Saturday holiday to the Friday before, but not onto the last
// trading day of the year: a Saturday New Year's Day is not made up. It first closed on
// Martin Luther King Day in 1998, and has closed on Good Friday every year but 1906 and
// 1907. It closed on Election Day every year until 1968, and then in the presidential
// election years until 1980. The holidays it kept before its five-day week of 1953
// (Lincoln's Birthday, Columbus Day, Armistice Day) are not listed.
constexpr std::int32_t kNyseGoodFridayOpen[] = {1906, 1907};
constexpr UsHolidayRule kNyseHolidays[] = {
    {.holiday = NewYearsDay, .observance = kMondayOnly},
    {.holiday = MartinLutherKingDay, .first_year = 1998},
    {.holiday = WashingtonsBirthday},
    {.holiday = GoodFriday, .open_years = kNyseGoodFridayOpen},
    {.holiday = MemorialDay},
    {.holiday = Juneteenth, .first_year = 2022},
    {.holiday = IndependenceDay},
    {.holiday = LaborDay},
    {.holiday = ThanksgivingDay},
    {.holiday = ChristmasDay},
    {.holiday = ElectionDay, .last_year = 1968},
    {.holiday = ElectionDay, .first_year = 1972, .last_year = 1972},
    {.holiday = ElectionDay, .first_year = 1976, .last_year = 1976},
    {.holiday = ElectionDay, .first_year = 1980, .last_year = 1980},
};

// The days the exchange closed outside its holiday schedule: days of mourning for
// presidents (and for Martin Luther King Jr. in 1968), the Apollo 11 moon landing, the New
// York blackout of 1977, Hurricanes Gloria (1985) and Sandy (2012), and the week of
// 11 September 2001.
constexpr UsClosing kNyseClosings[] = {
    {1963, 11, 25}, {1968, 4, 9},   {1969, 3, 31},  {1969, 7, 21},  {1972, 12, 28},
    {1973, 1, 25},  {1977, 7, 14},  {1985, 9, 27},  {1994, 4, 27},  {2001, 9, 11},
    {2001, 9, 12},  {2001, 9, 13},  {2001, 9, 14},  {2004, 6, 11},  {2007, 1, 2},
    {2012, 10, 29}, {2012, 10, 30}, {2018, 12, 5},  {2025, 1, 9},
};

// The bond market (SIFMA's recommended full closes) does not close on the Friday before a
// Saturday New Year's Day: that Friday belongs to the previous year's last trading
// session. Nor does it close on the Friday before a Saturday Veterans Day.
constexpr UsHolidayRule kSofrHolidays[] = {
    {.holiday = NewYearsDay, .observance = kMondayOnly},
    {.holiday = MartinLutherKingDay, .first_year = 1983},
    {.holiday = WashingtonsBirthday},
    {.holiday = GoodFriday},
    {.holiday = MemorialDay},
    {.holiday = Juneteenth, .first_year = 2022},
    {.holiday = IndependenceDay},
    {.holiday = LaborDay},
    {.holiday = ColumbusDay, .first_year = 1971},
    {.holiday = VeteransDay, .observance = kMondayOnly},
    {.holiday = ThanksgivingDay},
    {.holiday = ChristmasDay},
};

// The bond market's calendar as SIFMA (before 2006 the Bond Market Association) recommends
// it. When Good Friday brought the monthly employment report, the recommendation was an
// early close instead of a full close, so the market traded: 1994, 1996, 1999, 2007, 2010,
// 2012, 2015, 2021, 2023 and 2026. A later such Good Friday stays a full close until SIFMA
// recommends otherwise. Martin Luther King Day and Veterans Day start as for the settlement
// calendar.
constexpr std::int32_t kBondMarketGoodFridayOpen[] = {1994, 1996, 1999, 2007, 2010,
                                                      2012, 2015, 2021, 2023, 2026};
constexpr UsHolidayRule kGovernmentBondHolidays[] = {
    {.holiday = NewYearsDay, .observance = kMondayOnly},
    {.holiday = MartinLutherKingDay, .first_year = 1986},
    {.holiday = WashingtonsBirthday},
    {.holiday = GoodFriday, .open_years = kBondMarketGoodFridayOpen},
    {.holiday = MemorialDay},
    {.holiday = Juneteenth, .first_year = 2022},
    {.holiday = IndependenceDay},
    {.holiday = LaborDay},
    {.holiday = ColumbusDay, .first_year = 1971},
    {.holiday = VeteransDay, .observance = kMondayOnly, .first_year = 1938},
    {.holiday = ThanksgivingDay},
    {.holiday = ChristmasDay},
};

// Reagan day of mourning (2004), Hurricane Sandy (2012), George H. W. Bush day of mourning
// (2018): the bond market closed, and no SOFR was published for them. SOFR is published on
// the days of an early close: on the Carter day of mourning, 9 January 2025, SIFMA
// recommended only a 2 pm close, so the bond market traded and SOFR was published, though
// the exchange was closed.
constexpr UsClosing kSofrClosings[] = {{2004, 6, 11}, {2012, 10, 30}, {2018, 12, 5}};

// The bond market's own closings are SOFR's and one more: it stayed closed on 12 September
// 2001 and reopened on the 13th. The 11th, when it had opened before the attacks, is a
// business day as an early close is. A new closing of the bond market goes in both lists.
constexpr UsClosing kGovernmentBondClosings[] = {
    {2001, 9, 12}, {2004, 6, 11}, {2012, 10, 30}, {2018, 12, 5}};

// The power market's off-peak days (NERC): six holidays, a Sunday one on the Monday after,
// a Saturday one not moved.
constexpr UsHolidayRule kNercHolidays[] = {
    {.holiday = NewYearsDay, .observance = kMondayOnly},
    {.holiday = MemorialDay, .observance = kMondayOnly},
    {.holiday = IndependenceDay, .observance = kMondayOnly},
    {.holiday = LaborDay},
    {.holiday = ThanksgivingDay},
    {.holiday = ChristmasDay, .observance = kMondayOnly},
};

UsMarketRules rules_of(UnitedStatesMarket market) {
  switch (market) {
    // The US dollar fixings took their US holidays from the settlement calendar. Good
    // Friday, a London holiday on which no fixing was published, comes from the UK
    // calendar they are joined with.
    case UnitedStatesMarket::Settlement:
    case UnitedStatesMarket::LiborImpact: return {kSettlementHolidays, {}};
    case UnitedStatesMarket::Nyse: return {kNyseHolidays, kNyseClosings};
    case UnitedStatesMarket::GovernmentBond: return {kGovernmentBondHolidays, kGovernmentBondClosings};
    case UnitedStatesMarket::Nerc: return {kNercHolidays, {}};
    case UnitedStatesMarket::FederalReserve: return {kFederalReserveHolidays, {}};
    case UnitedStatesMarket::Sofr: return {kSofrHolidays, kSofrClosings};
  }
  return {kSofrHolidays, kSofrClosings};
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
  const UsMarketRules rules = rules_of(market);
  for (const UsHolidayRule& rule : rules.holidays) {
    if (closes_on(day, rule)) return false;
  }
  return std::none_of(rules.closings.begin(), rules.closings.end(), [&](const UsClosing& c) {
    return c.year == day.year && day.is(c.month, c.day);
  });
}

}  // namespace corvane
