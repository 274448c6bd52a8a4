/*
 * Builds a Date from a chrono day count, range checked.
 */
#include "time/date_chrono.hpp"

namespace corvane {

Date date_from_sys_days(std::chrono::sys_days days) {
  return Date::from_days_since_epoch(days.time_since_epoch().count());
}

}  // namespace corvane
