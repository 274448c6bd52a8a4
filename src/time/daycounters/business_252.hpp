// Business/252, the Brazilian convention: the business days of the Brazilian settlement
// calendar from start to end, both included, over 252 business days a year.
//
//   Business252().day_count(friday, next_monday);  // 2
#pragma once

#include "time/daycounters/day_count.hpp"

namespace corvane {

class Business252 final : public DayCount {
 public:
  // Negated when the end is before the start. Never fails, whatever the two dates, and
  // costs about the same for a week as for the whole date range: the years between the
  // ends are counted once, by rule, and kept.
  std::int64_t day_count(Date start, Date end) const override;
  double year_fraction(Date start, Date end) const override;
};

}  // namespace corvane
