// Actual/Actual split by calendar year: each calendar year's days count over that year's
// length (366 in a leap year, else 365), and each whole year between counts one.
//
//   ActualActual().year_fraction(Date(2023, 7, 1), Date(2024, 7, 1));  // 184/365 + 182/366
#pragma once

#include "time/daycounters/day_count.hpp"

namespace corvane {

class ActualActual final : public DayCount {
 public:
  // Actual calendar days.
  std::int64_t day_count(Date start, Date end) const override;
  double year_fraction(Date start, Date end) const override;
};

}  // namespace corvane
