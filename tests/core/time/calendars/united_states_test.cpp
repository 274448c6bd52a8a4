#include "time/calendars/united_states.hpp"

#include <gtest/gtest.h>

#include "holiday_table.hpp"
#include "time/calendar.hpp"

namespace corvane {
namespace {

constexpr UnitedStatesMarket kSharedRuleMarkets[] = {
    UnitedStatesMarket::Settlement, UnitedStatesMarket::LiborImpact,
    UnitedStatesMarket::Nyse,       UnitedStatesMarket::GovernmentBond,
    UnitedStatesMarket::Nerc,       UnitedStatesMarket::FederalReserve};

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

TEST(UnitedStates, OtherMarketsKeepOnlyTheSharedHolidays) {
  for (const UnitedStatesMarket market : kSharedRuleMarkets) {
    const Calendar calendar = Calendar::united_states(market);
    expect_holiday_years(calendar, {
                                       {1970, {"02-23", "05-29", "07-03", "11-26", "12-25"}},
                                       {2024, {"02-19", "05-27", "07-04", "11-28", "12-25"}},
                                   });
    expect_business_days(calendar, {
                                        {Date(2024, 1, 1), true},
                                        {Date(2024, 1, 15), true},
                                        {Date(2024, 3, 29), true},
                                        {Date(2024, 6, 19), true},
                                        {Date(2024, 9, 2), true},
                                        {Date(2024, 11, 28), false},
                                        {Date(2021, 12, 24), false},
                                        {Date(2022, 12, 26), false},
                                        {Date(2020, 7, 3), false},
                                        {Date(1970, 2, 23), false},
                                        {Date(1970, 5, 29), false},
                                    });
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
                           {Date(2025, 1, 9), false},
                           {Date(2025, 1, 8), true},
                       });
}

}  // namespace
}  // namespace corvane
