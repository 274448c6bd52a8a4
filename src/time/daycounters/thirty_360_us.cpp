#include "time/daycounters/thirty_360_us.hpp"

namespace corvane {

std::int64_t Thirty360US::day_count(Date start, Date end) const {
  std::int64_t d1 = start.day();
  std::int64_t d2 = end.day();
  if (d1 == 31) d1 = 30;
  // The 31st of the end month is cut only after a start on the 30th or 31st; that test
  // comes before the February rule, so a start on 28 February leaves an end on the 31st.
  if (d2 == 31 && d1 == 30) d2 = 30;
  if (start.month() == 2 && d1 == start.days_in_month()) d1 = 30;
  if (end.month() == 2 && d2 == end.days_in_month()) d2 = 30;
  return 360 * (std::int64_t{end.year()} - start.year()) +
         30 * (std::int64_t{end.month()} - start.month()) + (d2 - d1);
}

double Thirty360US::year_fraction(Date start, Date end) const {
  return static_cast<double>(day_count(start, end)) / 360.0;
}

}  // namespace corvane
