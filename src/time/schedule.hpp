// Schedule: the ordered period boundary dates of a leg, with a flag per period saying
// whether it is a regular (full-tenor) period, and the settings it was generated with.
// MakeSchedule generates one from an effective and a termination date, a tenor, a
// calendar, two business-day conventions and a date-generation rule: rolls from either
// end, first and next-to-last stub dates, end-of-month rolling, third-Wednesday and
// twentieth-of-month rules, and a final clean-up of duplicate dates.
//
//   Schedule s = MakeSchedule(Date(2024, 1, 15), Date(2025, 3, 15))
//                    .with_frequency(Frequency::Quarterly).build();  // short first period
#pragma once

#include <cstddef>
#include <vector>

#include "time/calendar.hpp"
#include "time/conventions.hpp"
#include "time/date.hpp"
#include "time/period.hpp"

namespace corvane {

class Schedule {
 public:
  // Ascending dates; regular flags, one per period (is_regular()[i] describes the period
  // from dates()[i] to dates()[i + 1]).
  const std::vector<Date>& dates() const { return dates_; }
  const std::vector<bool>& is_regular() const { return is_regular_; }
  const Calendar& calendar() const { return calendar_; }
  // 0Y after the Zero rule.
  const Period& tenor() const { return tenor_; }
  // The null date when not set.
  Date first_date() const { return first_date_; }
  Date next_to_last_date() const { return next_to_last_date_; }
  bool end_of_month() const { return end_of_month_; }
  BusinessDayConvention convention() const { return convention_; }
  BusinessDayConvention termination_date_convention() const { return termination_date_convention_; }
  DateGenerationRule rule() const { return rule_; }

 private:
  friend class MakeSchedule;
  std::vector<Date> dates_;
  std::vector<bool> is_regular_;
  Calendar calendar_;
  Period tenor_;
  Date first_date_;
  Date next_to_last_date_;
  bool end_of_month_ = false;
  BusinessDayConvention convention_ = BusinessDayConvention::Unadjusted;
  BusinessDayConvention termination_date_convention_ = BusinessDayConvention::Unadjusted;
  DateGenerationRule rule_ = DateGenerationRule::Backward;
};

class MakeSchedule {
 public:
  // No schedule holds more dates: a daily schedule over more than 2,700 years is refused
  // before any date is generated rather than filling memory.
  static constexpr std::size_t kMaxDates = 1'000'000;

  // Defaults: the null calendar, tenor 0D, no first or next-to-last date, no end-of-month
  // rolling, Unadjusted for both conventions, the Backward rule.
  MakeSchedule(Date effective_date, Date termination_date);

  [[nodiscard]] MakeSchedule with_calendar(Calendar calendar) const;
  [[nodiscard]] MakeSchedule with_tenor(Period tenor) const;
  // The tenor of the frequency (Quarterly 3M, Once 0Y, NoFrequency 0D); OtherFrequency
  // has none and is CvError::MakeSchedule "Invalid frequency".
  [[nodiscard]] MakeSchedule with_frequency(Frequency frequency) const;
  [[nodiscard]] MakeSchedule with_rule(DateGenerationRule rule) const;
  // For every date but the last.
  [[nodiscard]] MakeSchedule with_convention(BusinessDayConvention convention) const;
  [[nodiscard]] MakeSchedule with_termination_date_convention(BusinessDayConvention convention) const;
  [[nodiscard]] MakeSchedule with_end_of_month(bool end_of_month) const;
  // The null date means none.
  [[nodiscard]] MakeSchedule with_first_date(Date date) const;
  [[nodiscard]] MakeSchedule with_next_to_last_date(Date date) const;

  // Errors are CvError::MakeSchedule: "non positive tenor ({length})", "first date
  // incompatible with date generation rule", "first date out of effective-termination
  // date range", "first date is not an IMM date", the same three for the next-to-last
  // date, "endOfMonth convention incompatible with date generation rule", "Schedule
  // dates are empty", and "schedule would hold more than 1000000 dates". An effective
  // date on or after the termination date is no error: the schedule keeps one date.
  Schedule build() const;

 private:
  Calendar calendar_;
  Period tenor_;
  Date effective_date_;
  Date termination_date_;
  Date first_date_;
  Date next_to_last_date_;
  bool end_of_month_ = false;
  BusinessDayConvention convention_ = BusinessDayConvention::Unadjusted;
  BusinessDayConvention termination_date_convention_ = BusinessDayConvention::Unadjusted;
  DateGenerationRule rule_ = DateGenerationRule::Backward;
};

// The next 20th of a month on or after `date`; for TwentiethIMM, OldCDS, CDS and CDS2015
// the next such 20th in March, June, September or December.
Date next_twentieth(Date date, DateGenerationRule rule);

}  // namespace corvane
