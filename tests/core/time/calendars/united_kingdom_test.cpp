/*
 * Pins the United Kingdom calendar to fixed dates in two ways. Whole-year tables cover years with
 * substitute days, moved bank holidays and one-off closings, and a second table asks about single
 * days, many of them in other years, to show that an exception does not leak out of the year it
 * belongs to.
 */
#include "time/calendars/united_kingdom.hpp"

#include <gtest/gtest.h>

#include "holiday_table.hpp"
#include "time/calendar.hpp"

namespace corvane {
namespace {

TEST(UnitedKingdom, HolidaysOfWholeYears) {
  // Entries are month-day, and a holiday at a weekend appears under its substitute weekday. In
  // 2022 New Year's Day was a Saturday, so 3 January is listed; Christmas was a Sunday and Boxing
  // Day keeps Monday the 26th, which pushes the substitute to Tuesday the 27th.
  expect_holiday_years(
      Calendar::united_kingdom(),
      {
          // VE Day anniversaries moved the early May bank holiday to 8 May.
          {1995, {"01-02", "04-14", "04-17", "05-08", "05-29", "08-28", "12-25", "12-26"}},
          {1999, {"01-01", "04-02", "04-05", "05-03", "05-31", "08-30", "12-27", "12-28", "12-31"}},
          {2002, {"01-01", "03-29", "04-01", "05-06", "06-03", "06-04", "08-26", "12-25", "12-26"}},
          {2011, {"01-03", "04-22", "04-25", "04-29", "05-02", "05-30", "08-29", "12-26", "12-27"}},
          {2012, {"01-02", "04-06", "04-09", "05-07", "06-04", "06-05", "08-27", "12-25", "12-26"}},
          {2020, {"01-01", "04-10", "04-13", "05-08", "05-25", "08-31", "12-25", "12-28"}},
          {2022,
           {"01-03", "04-15", "04-18", "05-02", "06-02", "06-03", "08-29", "09-19", "12-26", "12-27"}},
          {2023, {"01-02", "04-07", "04-10", "05-01", "05-08", "05-29", "08-28", "12-25", "12-26"}},
          {2024, {"01-01", "03-29", "04-01", "05-06", "05-27", "08-26", "12-25", "12-26"}},
      });
}

TEST(UnitedKingdom, OneOffAndMovedHolidaysHoldOnlyInTheirYear) {
  // The flag is true for a business day. In 2015 only Boxing Day fell on a Saturday, so Monday the
  // 28th is closed and the 29th open. The 2080 date is the last Monday of August and shows the
  // standing rule still holding there.
  expect_business_days(Calendar::united_kingdom(),
                       {
                           {Date(2020, 5, 4), true},    // first Monday of May, moved away
                           {Date(1995, 5, 1), true},
                           {Date(2019, 5, 6), false},   // back to the first Monday
                           {Date(1996, 5, 6), false},
                           {Date(2021, 5, 3), false},
                           {Date(2022, 5, 30), true},   // last Monday of May, moved to June
                           {Date(2012, 5, 28), true},
                           {Date(2002, 5, 27), true},
                           {Date(2023, 5, 29), false},
                           {Date(2021, 12, 27), false},
                           {Date(2021, 12, 28), false},
                           {Date(2010, 12, 27), false},  // Christmas on a Saturday
                           {Date(2010, 12, 28), false},
                           {Date(2015, 12, 28), false},  // Boxing Day on a Saturday
                           {Date(2015, 12, 29), true},
                           {Date(2018, 9, 19), true},
                           {Date(2010, 4, 29), true},
                           {Date(2024, 5, 8), true},
                           {Date(2000, 12, 29), true},
                           {Date(2080, 8, 26), false},
                       });
}

}  // namespace
}  // namespace corvane
