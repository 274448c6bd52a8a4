// ExposureCalendar: the dates a netting set's exposure is measured on. They run forward from
// the evaluation date, one step of the frequency at a time, each a whole number of steps
// after the evaluation date (never stepped from the date before, so that a month-end does
// not drift), up to the set's horizon, the latest payment of its claims, which ends them.
// Every set of a run steps on the same calendar, so sets of different maturities meet on
// every date but their last: one simulation of the calendar answers all of them, each on
// its own dates, and a set's dates are those of a run of it alone.
//
//   ExposureCalendar calendar(today, Frequency::Monthly);
//   std::vector<Date> dates = calendar.dates_to(Date(2030, 3, 17));  // today, +1M, ..., 2030-02-15, 2030-03-17
//   calendar.is_step(Date(2030, 3, 17));                               // false: an end off the calendar
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "time/conventions.hpp"
#include "time/date.hpp"
#include "time/period.hpp"

namespace corvane {

class ExposureCalendar {
 public:
  // InvalidValue for a frequency without a date step (the configuration refuses those
  // first); Once steps straight to the horizon.
  ExposureCalendar(Date evaluation_date, Frequency frequency);

  // The number of dates dates_to(horizon) lays out, counted without laying them out.
  std::uint64_t count_to(Date horizon) const;
  // The evaluation date, each step after it before the horizon, then the horizon; the
  // evaluation date alone for a horizon not after it.
  std::vector<Date> dates_to(Date horizon) const;
  // Whether a date is a whole number of steps after the evaluation date.
  bool is_step(Date date) const;

  Date evaluation_date() const { return evaluation_date_; }

 private:
  // The date k steps after the evaluation date; none beyond the date range.
  std::optional<Date> step(std::int64_t k) const;
  // The largest k whose step is on or before `date` (0 before the first step).
  std::int64_t steps_on_or_before(Date date) const;

  Date evaluation_date_;
  std::optional<Period> step_;  // none for Once
};

}  // namespace corvane
