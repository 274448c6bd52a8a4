#include "time/calendars/brazil.hpp"

#include <gtest/gtest.h>

#include "holiday_table.hpp"
#include "time/calendar.hpp"

namespace corvane {
namespace {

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
    EXPECT_TRUE(settlement.is_business_day(c.date));
  }
  expect_business_days(exchange, {{Date(2006, 11, 20), true}, {Date(2025, 12, 29), true}});
}

}  // namespace
}  // namespace corvane
