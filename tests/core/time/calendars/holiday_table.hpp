// Checks a calendar's Monday-to-Friday holidays against a table of whole years.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "time/calendar.hpp"

namespace corvane {

struct HolidayYear {
  std::int32_t year;
  std::vector<Date> holidays;
};

inline void expect_holiday_years(const Calendar& calendar, const std::vector<HolidayYear>& years) {
  for (const HolidayYear& y : years) {
    SCOPED_TRACE(calendar.name() + " " + std::to_string(y.year));
    const std::vector<Date> listed = calendar.holiday_list(Date(y.year, 1, 1), Date(y.year, 12, 31), false);
    std::vector<std::string> got;
    std::vector<std::string> expected;
    for (const Date d : listed) got.push_back(d.to_string());
    for (const Date d : y.holidays) expected.push_back(d.to_string());
    EXPECT_EQ(got, expected);
  }
}

// Whether each date is a business day, one row per date.
struct BusinessDayCase {
  Date date;
  bool business_day;
};

inline void expect_business_days(const Calendar& calendar, const std::vector<BusinessDayCase>& cases) {
  for (const BusinessDayCase& c : cases) {
    SCOPED_TRACE(calendar.name() + " " + c.date.to_string());
    EXPECT_EQ(calendar.is_business_day(c.date), c.business_day);
  }
}

}  // namespace corvane
