#include "time/daycounters/actual_actual.hpp"

namespace corvane {
namespace {

double year_basis(std::int32_t year) { return is_leap_year(year) ? 366.0 : 365.0; }

}  // namespace

std::int64_t ActualActual::day_count(Date start, Date end) const { return end - start; }

double ActualActual::year_fraction(Date start, Date end) const {
  if (end < start) return -year_fraction(end, start);
  const std::int32_t y1 = start.year();
  const std::int32_t y2 = end.year();
  if (y1 == y2) return static_cast<double>(end - start) / year_basis(y1);
  // y1 < y2 <= the last year of the range, so 1 January of y1 + 1 and y2 both exist.
  const double first = static_cast<double>(Date(y1 + 1, 1, 1) - start) / year_basis(y1);
  const double last = static_cast<double>(end - Date(y2, 1, 1)) / year_basis(y2);
  return first + static_cast<double>(y2 - y1 - 1) + last;
}

}  // namespace corvane
