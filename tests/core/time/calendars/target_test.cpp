/*
 * Checks the TARGET calendar, whose holiday set depends on the year: a short list before 2000, a
 * longer one with Easter and May Day from then on, and a few single year-end closings. Tables
 * cover the years around the change, and single dates test its edges and years far from today.
 */
#include "time/calendars/target.hpp"

#include <gtest/gtest.h>

#include "holiday_table.hpp"
#include "time/calendar.hpp"

namespace corvane {
namespace {

// 12-31 is a holiday only in the rows for 1998, 1999 and 2001, so it must not be treated as a
// yearly rule. Weekend holidays are left out: 1999 lacks 12-25, a Saturday, and 2000 lacks 01-01,
// also a Saturday.
TEST(Target, HolidaysOfWholeYears) {
  expect_holiday_years(Calendar::target(),
                       {
                           {1997, {"01-01", "12-25"}},
                           {1998, {"01-01", "12-25", "12-31"}},
                           {1999, {"01-01", "12-31"}},
                           {2000, {"04-21", "04-24", "05-01", "12-25", "12-26"}},
                           {2001, {"01-01", "04-13", "04-16", "05-01", "12-25", "12-26", "12-31"}},
                           {2002, {"01-01", "03-29", "04-01", "05-01", "12-25", "12-26"}},
                           {2024, {"01-01", "03-29", "04-01", "05-01", "12-25", "12-26"}},
                           {2080, {"01-01", "04-05", "04-08", "05-01", "12-25", "12-26"}},
                       });
}

// The open dates before 2000 are all weekdays, so a rule applied too early would fail here. The
// last two dates show that the closing on 31 December 2001 does not carry over to 2002.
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

// 1850 shows that New Year has no start year, while 26 December, a Thursday there, stays open
// before 2000.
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
