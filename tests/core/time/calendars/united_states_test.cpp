#include "time/calendars/united_states.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "holiday_table.hpp"
#include "united_states_holiday_counts.hpp"
#include "time/calendar.hpp"

namespace corvane {
namespace {

TEST(UnitedStates, SofrHolidaysOfWholeYears) {
  expect_holiday_years(
      Calendar::united_states(UnitedStatesMarket::Sofr),
      {
          // Fixed-date holidays before the Monday holidays, Veterans Day on 11 November.
          {1970,
           {"01-01", "02-23", "03-27", "05-29", "07-03", "09-07", "11-11", "11-26", "12-25"}},
          // Veterans Day on the fourth Monday of October.
          {1975,
           {"01-01", "02-17", "03-28", "05-26", "07-04", "09-01", "10-13", "10-27", "11-27",
            "12-25"}},
          {1978, {"01-02", "02-20", "03-24", "05-29", "07-04", "09-04", "10-09", "11-23", "12-25"}},
          {1982,
           {"01-01", "02-15", "04-09", "05-31", "07-05", "09-06", "10-11", "11-11", "11-25",
            "12-24"}},
          {1983,
           {"01-17", "02-21", "04-01", "05-30", "07-04", "09-05", "10-10", "11-11", "11-24",
            "12-26"}},
          {2004,
           {"01-01", "01-19", "02-16", "04-09", "05-31", "06-11", "07-05", "09-06", "10-11",
            "11-11", "11-25", "12-24"}},
          {2012,
           {"01-02", "01-16", "02-20", "04-06", "05-28", "07-04", "09-03", "10-08", "10-30",
            "11-12", "11-22", "12-25"}},
          {2018,
           {"01-01", "01-15", "02-19", "03-30", "05-28", "07-04", "09-03", "10-08", "11-12",
            "11-22", "12-05", "12-25"}},
          {2021,
           {"01-01", "01-18", "02-15", "04-02", "05-31", "07-05", "09-06", "10-11", "11-11",
            "11-25", "12-24"}},
          {2022,
           {"01-17", "02-21", "04-15", "05-30", "06-20", "07-04", "09-05", "10-10", "11-11",
            "11-24", "12-26"}},
          {2023,
           {"01-02", "01-16", "02-20", "04-07", "05-29", "06-19", "07-04", "09-04", "10-09",
            "11-23", "12-25"}},
          {2024,
           {"01-01", "01-15", "02-19", "03-29", "05-27", "06-19", "07-04", "09-02", "10-14",
            "11-11", "11-28", "12-25"}},
      });
}

// The markets in the order of the columns of the tables below.
constexpr UnitedStatesMarket kMarketColumns[] = {
    UnitedStatesMarket::Settlement, UnitedStatesMarket::LiborImpact,
    UnitedStatesMarket::Nyse,       UnitedStatesMarket::GovernmentBond,
    UnitedStatesMarket::Nerc,       UnitedStatesMarket::FederalReserve,
    UnitedStatesMarket::Sofr};

// Each market's answer for days its published calendar or record of closings settles: every
// rule's first year, a fixed-date holiday on a Saturday and on a Sunday, and the closings
// outside the schedules. One letter per market, in the order of kMarketColumns: H a
// holiday, . a business day.
TEST(UnitedStates, EachMarketClosesOnItsOwnHolidays) {
  const struct {
    Date date;
    std::string_view closed;  // Settlement, LiborImpact, Nyse, GovernmentBond, Nerc, FederalReserve, Sofr
    std::string_view why;
  } cases[] = {
      {Date(2024, 1, 1), "HHHHHHH", "New Year's Day"},
      {Date(2024, 1, 15), "HHHH.HH", "Martin Luther King Day"},
      {Date(2024, 2, 19), "HHHH.HH", "Washington's Birthday, not an off-peak day"},
      {Date(2024, 3, 29), "..HH..H", "Good Friday"},
      {Date(2024, 5, 27), "HHHHHHH", "Memorial Day"},
      {Date(2024, 6, 19), "HHHH.HH", "Juneteenth"},
      {Date(2024, 7, 4), "HHHHHHH", "Independence Day"},
      {Date(2024, 9, 2), "HHHHHHH", "Labor Day"},
      {Date(2024, 10, 14), "HH.H.HH", "Columbus Day, the exchange open"},
      {Date(2024, 11, 11), "HH.H.HH", "Veterans Day, the exchange open"},
      {Date(2024, 11, 28), "HHHHHHH", "Thanksgiving"},
      {Date(2024, 12, 25), "HHHHHHH", "Christmas"},
      // New Year's Day on a Sunday, then on a Saturday: only the federal rule takes the
      // Friday before, which lies in the old year.
      {Date(2017, 1, 2), "HHHHHHH", "New Year's Day on a Sunday"},
      {Date(1999, 12, 31), "HH.....", "New Year's Day 2000 on a Saturday"},
      {Date(2021, 12, 31), "HH.....", "New Year's Day 2022 on a Saturday"},
      {Date(2022, 1, 3), ".......", "nothing moves to the Monday after a Saturday"},
      // Other fixed-date holidays on a Saturday: the Fed and the power market stay open
      // on the Friday; the bond market too for Veterans Day.
      {Date(2020, 7, 3), "HHHH..H", "Independence Day on a Saturday"},
      {Date(2021, 12, 24), "HHHH..H", "Christmas on a Saturday"},
      {Date(2027, 6, 18), "HHHH..H", "Juneteenth on a Saturday"},
      {Date(2023, 11, 10), "HH.....", "Veterans Day on a Saturday"},
      {Date(1978, 11, 10), "HH.....", "Veterans Day on a Saturday, back on 11 November"},
      {Date(1970, 5, 29), "HHHH..H", "Memorial Day on 30 May, a Saturday"},
      // And on a Sunday: every market that keeps the holiday closes on the Monday.
      {Date(2021, 7, 5), "HHHHHHH", "Independence Day on a Sunday"},
      {Date(2022, 12, 26), "HHHHHHH", "Christmas on a Sunday"},
      {Date(2022, 6, 20), "HHHH.HH", "Juneteenth on a Sunday, its first year"},
      {Date(2018, 11, 12), "HH.H.HH", "Veterans Day on a Sunday"},
      {Date(1970, 2, 23), "HHHH.HH", "Washington's Birthday on 22 February, a Sunday"},
      // First years.
      {Date(2021, 6, 18), ".......", "Juneteenth observed by federal offices only, in 2021"},
      {Date(1985, 1, 21), "......H", "third Monday of January before Martin Luther King Day"},
      {Date(1986, 1, 20), "HH.H.HH", "Martin Luther King Day, first observed"},
      {Date(1997, 1, 20), "HH.H.HH", "the exchange open on Martin Luther King Day"},
      {Date(1998, 1, 19), "HHHH.HH", "the exchange's first Martin Luther King Day"},
      {Date(1970, 10, 12), ".......", "12 October, before Columbus Day"},
      {Date(1971, 10, 11), "HH.H.HH", "Columbus Day, first year"},
      {Date(1971, 2, 15), "HHHH.HH", "Washington's Birthday on a Monday, first year"},
      {Date(1975, 10, 27), "HH.H.HH", "Veterans Day on the fourth Monday of October"},
      {Date(1937, 11, 11), "......H", "Armistice Day before it was a legal holiday"},
      {Date(1938, 11, 11), "HH.H.HH", "Armistice Day, first year"},
      // Good Friday: the bond market traded when it brought the employment report, and
      // the exchange in 1906 and 1907.
      {Date(1994, 4, 1), "..H...H", "Good Friday, employment report"},
      {Date(1996, 4, 5), "..H...H", "Good Friday, employment report"},
      {Date(1999, 4, 2), "..H...H", "Good Friday, employment report"},
      {Date(2007, 4, 6), "..H...H", "Good Friday, employment report"},
      {Date(2010, 4, 2), "..H...H", "Good Friday, employment report"},
      {Date(2012, 4, 6), "..H...H", "Good Friday, employment report"},
      {Date(2015, 4, 3), "..H...H", "Good Friday, employment report"},
      {Date(2021, 4, 2), "..H...H", "Good Friday, employment report"},
      {Date(2023, 4, 7), "..H...H", "Good Friday, employment report"},
      {Date(2026, 4, 3), "..H...H", "Good Friday, employment report, a noon close"},
      {Date(2005, 3, 25), "..HH..H", "Good Friday, no employment report"},
      {Date(2034, 4, 7), "..HH..H", "Good Friday, employment report, closed until SIFMA says otherwise"},
      {Date(1906, 4, 13), "...H..H", "Good Friday, the exchange open"},
      {Date(1907, 3, 29), "...H..H", "Good Friday, the exchange open"},
      {Date(1908, 4, 17), "..HH..H", "Good Friday"},
      // Election Day.
      {Date(1968, 11, 5), "..H....", "Election Day, closed every year until 1968"},
      {Date(1969, 11, 4), ".......", "Election Day, open"},
      {Date(1972, 11, 7), "..H....", "presidential Election Day"},
      {Date(1980, 11, 4), "..H....", "presidential Election Day, the last closed"},
      {Date(1984, 11, 6), ".......", "presidential Election Day, open"},
      // Closings outside the schedules.
      {Date(1963, 11, 25), "..H....", "Kennedy funeral"},
      {Date(1968, 4, 9), "..H....", "day of mourning for Martin Luther King Jr."},
      {Date(1969, 3, 31), "..H....", "Eisenhower funeral"},
      {Date(1969, 7, 21), "..H....", "Apollo 11 moon landing"},
      {Date(1972, 12, 28), "..H....", "Truman funeral"},
      {Date(1973, 1, 25), "..H....", "Johnson funeral"},
      {Date(1977, 7, 14), "..H....", "New York blackout"},
      {Date(1985, 9, 27), "..H....", "Hurricane Gloria"},
      {Date(1994, 4, 27), "..H....", "Nixon funeral"},
      {Date(2001, 9, 11), "..H....", "11 September, the bond market open before the attacks"},
      {Date(2001, 9, 12), "..HH...", "11 September, the bond market closed the day after"},
      {Date(2001, 9, 13), "..H....", "11 September, the bond market reopened"},
      {Date(2001, 9, 14), "..H....", "11 September, the exchange closed all week"},
      {Date(2001, 9, 17), ".......", "the exchange reopened"},
      {Date(2004, 6, 11), "..HH..H", "Reagan day of mourning"},
      {Date(2007, 1, 2), "..H....", "Ford day of mourning"},
      {Date(2012, 10, 29), "..H....", "Hurricane Sandy, first day"},
      {Date(2012, 10, 30), "..HH..H", "Hurricane Sandy, second day"},
      {Date(2018, 12, 5), "..HH..H", "George H. W. Bush day of mourning"},
      {Date(2025, 1, 9), "..H....", "Carter day of mourning, a 2 pm bond market close"},
  };
  for (const auto& c : cases) {
    for (std::size_t m = 0; m < std::size(kMarketColumns); ++m) {
      const Calendar calendar = Calendar::united_states(kMarketColumns[m]);
      SCOPED_TRACE(calendar.name() + " " + c.date.to_string() + ": " + std::string(c.why));
      EXPECT_EQ(calendar.is_business_day(c.date), c.closed[m] == '.');
    }
  }
}

// Weekday closings per year, against the counts of the markets' published lists.
TEST(UnitedStates, HolidayCountsPerYearMatchThePublishedLists) {
  for (const UnitedStatesHolidayCount& row : kUnitedStatesHolidayCounts) {
    for (std::size_t m = 0; m < row.per_market.size(); ++m) {
      const Calendar calendar = Calendar::united_states(kMarketColumns[m]);
      SCOPED_TRACE(calendar.name() + " " + std::to_string(row.year));
      const auto listed = calendar.holiday_list(Date(row.year, 1, 1), Date(row.year, 12, 31), false);
      EXPECT_EQ(static_cast<int>(listed.size()), row.per_market[m]);
    }
  }
}

// Good Friday needs Easter, which is computed for any year: the markets that close on it
// answer far outside the years of the precomputed table, as the SOFR calendar does.
TEST(UnitedStates, GoodFridayHoldsBeyondThePrecomputedYears) {
  // Easter 2350 is 26 March, so Good Friday falls on 24 March; Easter 1850 is 31 March.
  for (const UnitedStatesMarket market :
       {UnitedStatesMarket::Nyse, UnitedStatesMarket::GovernmentBond, UnitedStatesMarket::Sofr}) {
    const Calendar calendar = Calendar::united_states(market);
    SCOPED_TRACE(calendar.name());
    EXPECT_FALSE(calendar.is_business_day(Date(2350, 3, 24)));
    EXPECT_TRUE(calendar.is_business_day(Date(2350, 3, 23)));
    EXPECT_FALSE(calendar.is_business_day(Date(1850, 3, 29)));
    EXPECT_EQ(calendar.adjust(Date(2350, 3, 24)), Date(2350, 3, 27));
  }
  EXPECT_TRUE(Calendar::united_states(UnitedStatesMarket::Settlement).is_business_day(Date(2350, 3, 24)));
}

// A joint calendar of US markets reads each member's own rule.
TEST(UnitedStates, JointCalendarsOfUsMarketsFollowTheirMembers) {
  const Calendar either = Calendar::parse(
      "JointCalendar(JoinHolidays,UnitedStates(Nyse),UnitedStates(FederalReserve))");
  expect_holiday_years(either, {{2024,
                                 {"01-01", "01-15", "02-19", "03-29", "05-27", "06-19", "07-04",
                                  "09-02", "10-14", "11-11", "11-28", "12-25"}}});
  const Calendar both = Calendar::parse(
      "JointCalendar(JoinBusinessDays,UnitedStates(Nyse),UnitedStates(Nerc))");
  expect_holiday_years(both, {{2024, {"01-01", "05-27", "07-04", "09-02", "11-28", "12-25"}},
                              {2020, {"01-01", "05-25", "09-07", "11-26", "12-25"}}});
}

// The bond market's early closes and its own closings reach a joint calendar through the
// member that has them, and only through it.
TEST(UnitedStates, JointCalendarsHoldingTheBondMarketOrSofrFollowThem) {
  const Calendar calendars[] = {
      Calendar::parse("JointCalendar(JoinHolidays,UnitedStates(Settlement),UnitedStates(GovernmentBond))"),
      Calendar::parse("JointCalendar(JoinHolidays,UnitedStates(Settlement),UnitedStates(Sofr))"),
      Calendar::parse("JointCalendar(JoinBusinessDays,UnitedStates(Settlement),UnitedStates(GovernmentBond))"),
  };
  const struct {
    Date date;
    std::string_view closed;  // one letter per calendar above: H a holiday, . a business day
  } cases[] = {
      {Date(2025, 1, 9), "..."},   // an early close for both members
      {Date(2026, 4, 3), ".H."},   // Good Friday: the bond market traded, SOFR closes every year
      {Date(1994, 4, 1), ".H."},
      {Date(1996, 4, 5), ".H."},
      {Date(1999, 4, 2), ".H."},
      {Date(2034, 4, 7), "HH."},   // Good Friday, a full close
      {Date(2001, 9, 12), "H.."},  // the bond market alone closed
      {Date(2004, 6, 11), "HH."},
      {Date(2024, 1, 1), "HHH"},
  };
  for (const auto& c : cases) {
    for (std::size_t i = 0; i < std::size(calendars); ++i) {
      SCOPED_TRACE(calendars[i].name() + " " + c.date.to_string());
      EXPECT_EQ(calendars[i].is_business_day(c.date), c.closed[i] == '.');
    }
  }
}

TEST(UnitedStates, SofrRulesHoldFromTheirFirstYear) {
  expect_business_days(Calendar::united_states(UnitedStatesMarket::Sofr),
                       {
                           {Date(2022, 6, 20), false},  // Juneteenth observed, first year
                           {Date(2021, 6, 18), true},
                           {Date(2027, 6, 18), false},  // 19 June 2027 is a Saturday
                           {Date(2023, 11, 10), true},  // Saturday Veterans Day stays put
                           {Date(2021, 12, 31), true},  // Saturday New Year's Day stays put
                           {Date(1975, 10, 27), false},
                           {Date(1977, 11, 11), true},
                           {Date(1978, 11, 13), true},
                           {Date(1979, 11, 12), false},  // Sunday Veterans Day, observed Monday
                           {Date(1982, 1, 18), true},    // third Monday of January, before MLK
                           {Date(1970, 10, 12), true},   // second Monday of October, before Columbus
                           {Date(1971, 10, 11), false},
                           {Date(1971, 2, 15), false},   // Washington's Birthday on Monday
                           {Date(1971, 2, 22), true},
                           {Date(2012, 10, 30), false},
                           {Date(2004, 6, 11), false},
                           {Date(2018, 12, 5), false},
                           {Date(2025, 1, 9), true},  // an early close, SOFR published
                           {Date(2001, 9, 12), true},
                       });
}

}  // namespace
}  // namespace corvane
