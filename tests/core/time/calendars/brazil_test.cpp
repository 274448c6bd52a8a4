/*
 * Checks both Brazilian market calendars in two ways. Hand-written tables and single dates pin the
 * answers of Calendar, through the shared helpers where one calendar is asked alone. The last test
 * goes below Calendar and compares brazil_holidays, the list of a year, with
 * brazil_is_business_day, the rule for one day, so that the two cannot drift apart.
 */
#include "time/calendars/brazil.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "holiday_table.hpp"
#include "time/calendar.hpp"
#include "time/calendars/civil_day.hpp"

namespace corvane {
namespace {

// A fixed holiday that falls on a weekend is missing from its row and is not moved: 2022 has no
// 01-01 (Saturday), 05-01 or 12-25 (both Sundays).
TEST(Brazil, SettlementHolidaysOfWholeYears) {
  expect_holiday_years(
      Calendar::brazil(BrazilMarket::Settlement),
      {
          {2006,
           {"02-27", "02-28", "04-14", "04-21", "05-01", "06-15", "09-07", "10-12", "11-02",
            "11-15", "12-25"}},
          {2022, {"02-28", "03-01", "04-15", "04-21", "06-16", "09-07", "10-12", "11-02", "11-15"}},
          {2023,
           {"02-20", "02-21", "04-07", "04-21", "05-01", "06-08", "09-07", "10-12", "11-02",
            "11-15", "12-25"}},
          {2024, {"01-01", "02-12", "02-13", "03-29", "05-01", "05-30", "11-15", "12-25"}},
      });
}

// The year-end closing is the last weekday of the year: 12-29 in 2006 and 2023, 12-30 in 2022,
// 12-31 in 2007 and 2024.
TEST(Brazil, ExchangeAddsCityHolidaysAndTheYearEnd) {
  expect_holiday_years(
      Calendar::brazil(BrazilMarket::Exchange),
      {
          {2006,
           {"01-25", "02-27", "02-28", "04-14", "04-21", "05-01", "06-15", "09-07", "10-12",
            "11-02", "11-15", "12-25", "12-29"}},
          {2007,
           {"01-01", "01-25", "02-19", "02-20", "04-06", "05-01", "06-07", "07-09", "09-07",
            "10-12", "11-02", "11-15", "11-20", "12-24", "12-25", "12-31"}},
          {2022,
           {"01-25", "02-28", "03-01", "04-15", "04-21", "06-16", "09-07", "10-12", "11-02",
            "11-15", "12-30"}},
          {2023,
           {"01-25", "02-20", "02-21", "04-07", "04-21", "05-01", "06-08", "09-07", "10-12",
            "11-02", "11-15", "11-20", "12-25", "12-29"}},
          {2024,
           {"01-01", "01-25", "02-12", "02-13", "03-29", "05-01", "05-30", "07-09", "11-15",
            "11-20", "12-24", "12-25", "12-31"}},
      });
}

TEST(Brazil, MarketsDifferOnlyOnExchangeHolidays) {
  // Called without an argument on purpose: the checks below hold only if the default market is
  // settlement.
  const Calendar settlement = Calendar::brazil();
  const Calendar exchange = Calendar::brazil(BrazilMarket::Exchange);
  const BusinessDayCase exchange_only[] = {
      {Date(2024, 1, 25), false}, {Date(2024, 7, 9), false},   {Date(2024, 11, 20), false},
      {Date(2024, 12, 24), false}, {Date(2024, 12, 31), false}, {Date(2007, 11, 20), false},
      {Date(2028, 12, 29), false},  // Friday; 31 December 2028 is a Sunday
  };
  for (const BusinessDayCase& c : exchange_only) {
    SCOPED_TRACE(c.date.to_string());
    EXPECT_FALSE(exchange.is_business_day(c.date));
    // An open settlement calendar also proves that the date is a weekday, so the exchange is
    // closed for a holiday of its own.
    EXPECT_TRUE(settlement.is_business_day(c.date));
  }
  // 20 November 2006 is a Monday before the 2007 change. 29 December 2025 is a Monday with
  // weekdays after it, so it is not the year-end closing.
  expect_business_days(exchange, {{Date(2006, 11, 20), true}, {Date(2025, 12, 29), true}});
}

TEST(Brazil, HolidayListsOfAYearMatchTheRule) {
  // Spans around year 0, the table's edges, the exchange's 2007 change, and both ends of
  // the date range, where counts over whole years read the lists instead of the rule.
  const struct {
    std::int32_t first;
    std::int32_t last;
  } spans[] = {{-262143, -262100}, {-40, 40}, {1890, 1910}, {2000, 2010}, {2290, 2310},
               {3000, 3100}, {262100, 262142}};
  for (const BrazilMarket market : {BrazilMarket::Settlement, BrazilMarket::Exchange}) {
    for (const auto& span : spans) {
      for (std::int32_t year = span.first; year <= span.last; ++year) {
        SCOPED_TRACE(std::string(brazil_market_name(market)) + " " + std::to_string(year));
        const std::int64_t new_year = serial_from_civil(year, 1, 1);
        const BrazilHolidays listed = brazil_holidays(year, market);
        std::set<std::int64_t> from_list;
        for (std::size_t i = 0; i < listed.size; ++i) {
          if (i > 0) {
            // Strictly ascending also means no duplicates, which the set below would silently
            // hide.
            EXPECT_LT(listed.day_of_year[i - 1], listed.day_of_year[i]);
          }
          // day_of_year counts from 1, hence the minus one: 25 January is day 25 and lies 24 days
          // after new_year.
          from_list.insert(new_year + listed.day_of_year[i] - 1);
        }
        std::set<std::int64_t> weekday_holidays;
        // Ending at the next 1 January covers 365 or 366 days without a leap-year test.
        for (std::int64_t s = new_year; s < serial_from_civil(year + 1, 1, 1); ++s) {
          const CivilDay day = CivilDay::from_serial(s);
          const bool closed = !brazil_is_business_day(day, market);
          if (from_list.contains(s)) {
            EXPECT_TRUE(closed) << "listed but open: day " << day.day_of_year;
          }
          // Closed weekend days need not be listed, so only weekdays are held against the list.
          if (closed && !day.is_weekend()) weekday_holidays.insert(s);
        }
        for (const std::int64_t s : weekday_holidays) {
          EXPECT_TRUE(from_list.contains(s)) << "closed but not listed: day " << s - new_year + 1;
        }
      }
    }
  }
}

}  // namespace
}  // namespace corvane
