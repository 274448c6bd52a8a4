#include "time/calendars/target.hpp"

#include <gtest/gtest.h>

#include "holiday_table.hpp"
#include "time/calendar.hpp"

namespace corvane {
namespace {

TEST(Target, HolidaysOfWholeYears) {
  expect_holiday_years(
      Calendar::target(),
      {
          {1997, {Date(1997, 1, 1), Date(1997, 12, 25)}},
          {1998, {Date(1998, 1, 1), Date(1998, 12, 25), Date(1998, 12, 31)}},
          {1999, {Date(1999, 1, 1), Date(1999, 12, 31)}},
          {2000, {Date(2000, 4, 21), Date(2000, 4, 24), Date(2000, 5, 1), Date(2000, 12, 25),
                  Date(2000, 12, 26)}},
          {2001, {Date(2001, 1, 1), Date(2001, 4, 13), Date(2001, 4, 16), Date(2001, 5, 1),
                  Date(2001, 12, 25), Date(2001, 12, 26), Date(2001, 12, 31)}},
          {2002, {Date(2002, 1, 1), Date(2002, 3, 29), Date(2002, 4, 1), Date(2002, 5, 1),
                  Date(2002, 12, 25), Date(2002, 12, 26)}},
          {2024, {Date(2024, 1, 1), Date(2024, 3, 29), Date(2024, 4, 1), Date(2024, 5, 1),
                  Date(2024, 12, 25), Date(2024, 12, 26)}},
          {2080, {Date(2080, 1, 1), Date(2080, 4, 5), Date(2080, 4, 8), Date(2080, 5, 1),
                  Date(2080, 12, 25), Date(2080, 12, 26)}},
      });
}

TEST(Target, RulesStartIn2000) {
  expect_business_days(Calendar::target(), {
                                               {Date(1998, 5, 1), true},
                                               {Date(1999, 4, 2), true},  // Good Friday
                                               {Date(1999, 4, 5), true},  // Easter Monday
                                               {Date(1997, 12, 26), true},
                                               {Date(2000, 5, 1), false},
                                               {Date(2000, 4, 21), false},
                                               {Date(2001, 12, 31), false},
                                               {Date(2002, 12, 31), true},
                                           });
}

TEST(Target, AnswersFarFromTodayWithTheComputedEaster) {
  // Easter 2250 is 21 April, so Good Friday is 19 April and Easter Monday 22 April.
  expect_business_days(Calendar::target(), {
                                               {Date(2250, 4, 19), false},
                                               {Date(2250, 4, 22), false},
                                               {Date(2250, 4, 23), true},
                                               {Date(2450, 12, 25), false},
                                               {Date(1850, 1, 1), false},
                                               {Date(1850, 12, 26), true},
                                           });
}

}  // namespace
}  // namespace corvane
