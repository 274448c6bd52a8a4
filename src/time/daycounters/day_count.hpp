// DayCount: a day-count rule that needs more than a subtraction of dates. Each rule turns
// a (start, end) pair into a signed day count and a year fraction.
//
//   double t = ActualActual().year_fraction(Date(2023, 7, 1), Date(2024, 7, 1));
#pragma once

#include <cstdint>

#include "time/date.hpp"

namespace corvane {

class DayCount {
 public:
  virtual ~DayCount() = default;
  virtual std::int64_t day_count(Date start, Date end) const = 0;
  virtual double year_fraction(Date start, Date end) const = 0;
};

}  // namespace corvane
