// Conversions between Date and std::chrono::sys_days, which count days from the same
// epoch. Kept out of date.hpp, which nearly every unit includes, so that only the units
// converting pay for <chrono>.
//
//   std::chrono::sys_days days = to_sys_days(Date(2024, 2, 29));
#pragma once

#include <chrono>

#include "time/date.hpp"

namespace corvane {

// A day outside the Date range is CvError::InvalidValue.
Date date_from_sys_days(std::chrono::sys_days days);
constexpr std::chrono::sys_days to_sys_days(Date date) {
  return std::chrono::sys_days(std::chrono::days(date.days_since_epoch()));
}

}  // namespace corvane
