/*
 * Checks the Chilean calendar, whose holidays can move to another weekday or gain a bridge day,
 * often only from a certain year on. Whole-year tables catch missing and surplus holidays alike,
 * while single dates pin each rule on both sides of the year or weekday where it changes.
 */
#include "time/calendars/chile.hpp"

#include <gtest/gtest.h>

#include "holiday_table.hpp"
#include "time/calendar.hpp"

namespace corvane {
namespace {

// The years put the movable holidays on different weekdays. 29 June goes back to Monday from
// midweek (Wednesday in 2016, so 06-27) and forward from a Friday (2007, so 07-02). 12 October
// moves the same way: 10-10 in 2016, 10-15 in 2007.
TEST(Chile, HolidaysOfWholeYears) {
  expect_holiday_years(
      Calendar::chile(),
      {
          {2007,
           {"01-01", "04-06", "05-01", "05-21", "07-02", "07-16", "08-15", "09-17", "09-18",
            "09-19", "10-15", "11-01", "12-25", "12-31"}},
          {2008,
           {"01-01", "03-21", "05-01", "05-21", "07-16", "08-15", "09-18", "09-19", "10-31",
            "12-08", "12-25", "12-31"}},
          {2012,
           {"04-06", "05-01", "05-21", "07-02", "07-16", "08-15", "09-17", "09-18", "09-19",
            "10-15", "11-01", "11-02", "12-25", "12-31"}},
          {2016, {"01-01", "03-25", "06-27", "08-15", "09-19", "10-10", "10-31", "11-01", "12-08"}},
          {2017,
           {"01-02", "04-14", "05-01", "06-26", "08-15", "09-18", "09-19", "10-09", "10-27",
            "11-01", "12-08", "12-25"}},
          {2021,
           {"01-01", "04-02", "05-21", "06-21", "06-28", "07-16", "09-17", "10-11", "11-01",
            "12-08", "12-31"}},
          {2024,
           {"01-01", "03-29", "05-01", "05-21", "06-21", "07-16", "08-15", "09-18", "09-19",
            "09-20", "10-31", "11-01", "12-25", "12-31"}},
      });
}

// Open dates are weekdays on which a rule must not fire. 31 October moves to the Friday before
// from a Tuesday (27 October 2023, leaving the 31st open) and to the Friday after from a Wednesday
// (2 November 2018). 29 June 2024 is a Saturday and stays put, so 1 July is open.
TEST(Chile, MovedAndBridgedHolidaysFollowTheirYears) {
  expect_business_days(Calendar::chile(),
                       {
                           {Date(2017, 1, 2), false},   // Sunday New Year, moved from 2016
                           {Date(2012, 1, 2), true},
                           {Date(2023, 6, 26), false},  // Saint Peter and Saint Paul
                           {Date(2018, 7, 2), false},
                           {Date(2024, 7, 1), true},
                           {Date(2021, 6, 21), false},  // Aboriginal Peoples, from 2021
                           {Date(2019, 6, 21), true},
                           {Date(2024, 9, 20), false},  // Army Day bridge, from 2007
                           {Date(2002, 9, 20), true},
                           {Date(2007, 9, 17), false},  // Monday bridge, from 2007
                           {Date(2001, 9, 17), true},
                           {Date(2021, 9, 17), false},  // Friday bridge, from 2016
                           {Date(2010, 9, 17), true},
                           {Date(2018, 10, 15), false},
                           {Date(2023, 10, 9), false},
                           {Date(2008, 10, 31), false},  // Reformation Day, from 2008
                           {Date(2024, 10, 31), false},
                           {Date(2023, 10, 27), false},
                           {Date(2018, 11, 2), false},
                           {Date(2023, 10, 31), true},
                           {Date(2007, 10, 31), true},
                           {Date(2024, 2, 29), true},
                       });
}

}  // namespace
}  // namespace corvane
