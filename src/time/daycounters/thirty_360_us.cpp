#include "time/daycounters/thirty_360_us.hpp"

namespace corvane {

std::int64_t Thirty360US::day_count(Date start, Date end) const {
  const YearMonthDay a = start.year_month_day();
  const YearMonthDay b = end.year_month_day();
  std::int64_t d1 = a.day;
  std::int64_t d2 = b.day;
  if (d1 == 31) d1 = 30;
  // The 31st of the end month is cut only after a start on the 30th or 31st; that test
  // comes before the February rule, so a start on 28 February leaves an end on the 31st.
  if (d2 == 31 && d1 == 30) d2 = 30;
  if (a.month == 2 && d1 == days_in_month(a.year, 2)) d1 = 30;
  if (b.month == 2 && d2 == days_in_month(b.year, 2)) d2 = 30;
  return 360 * (std::int64_t{b.year} - a.year) + 30 * (std::int64_t{b.month} - a.month) + (d2 - d1);
}

double Thirty360US::year_fraction(Date start, Date end) const {
  return static_cast<double>(day_count(start, end)) / 360.0;
}

}  // namespace corvane
