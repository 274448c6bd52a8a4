// US 30/360 (the bond-basis count with the end-of-February rule): months count 30 days,
// a 31st after a 30th (or 31st) start counts as the 30th, and the last day of February
// counts as the 30th. The fraction is the count over 360.
//
//   Thirty360US().day_count(Date(2023, 2, 28), Date(2023, 8, 31));  // 181
#pragma once

#include "time/daycounters/day_count.hpp"

namespace corvane {

class Thirty360US final : public DayCount {
 public:
  std::int64_t day_count(Date start, Date end) const override;
  double year_fraction(Date start, Date end) const override;
};

}  // namespace corvane
