/*
 * Checks that dates convert to and from std::chrono day counts without shifting, with a leap day
 * on the way back.
 */
#include "time/date_chrono.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace corvane {
namespace {

TEST(Date, ConvertsToChronoDays) {
  using namespace std::chrono;
  const Date d(2025, 11, 11);
  EXPECT_EQ(year_month_day(to_sys_days(d)), year(2025) / November / 11);
  EXPECT_EQ(date_from_sys_days(sys_days(year(2024) / February / 29)), Date(2024, 2, 29));
}

}  // namespace
}  // namespace corvane
