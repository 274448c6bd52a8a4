// Checks a calendar's Monday-to-Friday holidays against tables of whole years, and single
// dates against their expected answer.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "time/calendar.hpp"

namespace corvane {

// Every Monday-to-Friday holiday of the year, as "MM-DD", ascending.
struct HolidayYear {
  std::int32_t year;
  std::vector<std::string> holidays;
};

inline void expect_holiday_years(const Calendar& calendar, const std::vector<HolidayYear>& years) {
  for (const HolidayYear& y : years) {
    SCOPED_TRACE(calendar.name() + " " + std::to_string(y.year));
    std::vector<std::string> listed;
    for (const Date d : calendar.holiday_list(Date(y.year, 1, 1), Date(y.year, 12, 31), false)) {
      listed.push_back(d.to_str("%m-%d"));
    }
    EXPECT_EQ(listed, y.holidays);
  }
}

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
