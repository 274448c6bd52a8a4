#include "time/schedule.hpp"

#include <algorithm>
#include <deque>
#include <optional>
#include <string>
#include <utility>

#include "time/imm.hpp"
#include "utils/cv_error.hpp"

namespace corvane {
namespace {

using Rule = DateGenerationRule;

bool is_twentieth_rule(Rule rule) {
  return rule == Rule::Twentieth || rule == Rule::TwentiethIMM || rule == Rule::OldCDS ||
         rule == Rule::CDS || rule == Rule::CDS2015;
}

bool is_cds_rule(Rule rule) { return rule == Rule::CDS || rule == Rule::CDS2015; }

// The fewest calendar days one tenor can span (a month is at least 28 days), so that
// span / min_days bounds the number of rolls between two dates.
std::int64_t min_days(const Period& tenor) {
  const std::int64_t length = tenor.length();
  switch (tenor.units()) {
    case TimeUnit::Days: return length;
    case TimeUnit::Weeks: return 7 * length;
    case TimeUnit::Months: return 28 * length;
    case TimeUnit::Years: return 365 * length;
  }
  return length;
}

void check_roll_count(Date from, Date to, const Period& tenor) {
  const std::int64_t span = to > from ? to - from : from - to;
  if (span / min_days(tenor) + 2 > static_cast<std::int64_t>(MakeSchedule::kMaxDates)) {
    throw CvError::make_schedule("schedule would hold more than " +
                                 std::to_string(MakeSchedule::kMaxDates) + " dates");
  }
}

// The dates and regular flags under construction; a date added at either end opens or
// closes the period its flag describes. Each date may carry its adjusted value when the
// generation already computed it (the null date when not), which spares the calendar a
// second search for the interior dates.
class DateList {
 public:
  void push_back(Date d, std::optional<bool> regular, Date adjusted = Date()) {
    dates_.push_back(d);
    adjusted_.push_back(adjusted);
    if (regular) flags_.push_back(*regular);
  }
  void push_front(Date d, std::optional<bool> regular, Date adjusted = Date()) {
    dates_.push_front(d);
    adjusted_.push_front(adjusted);
    if (regular) flags_.push_front(*regular);
  }
  Date front() const {
    if (dates_.empty()) throw CvError::make_schedule("Schedule dates are empty");
    return dates_.front();
  }
  Date back() const {
    if (dates_.empty()) throw CvError::make_schedule("Schedule dates are empty");
    return dates_.back();
  }
  std::vector<Date> take_dates() { return {dates_.begin(), dates_.end()}; }
  std::vector<bool> take_flags() { return {flags_.begin(), flags_.end()}; }
  std::vector<Date> take_adjusted() { return {adjusted_.begin(), adjusted_.end()}; }

 private:
  std::deque<Date> dates_;
  std::deque<Date> adjusted_;
  std::deque<bool> flags_;
};

}  // namespace

Date next_twentieth(Date date, DateGenerationRule rule) {
  Date t(date.year(), date.month(), 20);
  if (t < date) t = t + Period(1, TimeUnit::Months);
  if (rule == Rule::TwentiethIMM || rule == Rule::OldCDS || is_cds_rule(rule)) {
    const std::uint32_t skip = t.month() % 3;
    if (skip != 0) t = t + Period(static_cast<std::int32_t>(3 - skip), TimeUnit::Months);
  }
  return t;
}

MakeSchedule::MakeSchedule(Date effective_date, Date termination_date)
    : effective_date_(effective_date), termination_date_(termination_date) {}

MakeSchedule MakeSchedule::with_calendar(Calendar calendar) const {
  MakeSchedule b = *this;
  b.calendar_ = std::move(calendar);
  return b;
}

MakeSchedule MakeSchedule::with_tenor(Period tenor) const {
  MakeSchedule b = *this;
  b.tenor_ = tenor;
  return b;
}

MakeSchedule MakeSchedule::with_frequency(Frequency frequency) const {
  const std::optional<Period> tenor = Period::from_frequency(frequency);
  if (!tenor) throw CvError::make_schedule("Invalid frequency");
  return with_tenor(*tenor);
}

MakeSchedule MakeSchedule::with_rule(DateGenerationRule rule) const {
  MakeSchedule b = *this;
  b.rule_ = rule;
  return b;
}

MakeSchedule MakeSchedule::with_convention(BusinessDayConvention convention) const {
  MakeSchedule b = *this;
  b.convention_ = convention;
  return b;
}

MakeSchedule MakeSchedule::with_termination_date_convention(BusinessDayConvention convention) const {
  MakeSchedule b = *this;
  b.termination_date_convention_ = convention;
  return b;
}

MakeSchedule MakeSchedule::with_end_of_month(bool end_of_month) const {
  MakeSchedule b = *this;
  b.end_of_month_ = end_of_month;
  return b;
}

MakeSchedule MakeSchedule::with_first_date(Date date) const {
  MakeSchedule b = *this;
  b.first_date_ = date;
  return b;
}

MakeSchedule MakeSchedule::with_next_to_last_date(Date date) const {
  MakeSchedule b = *this;
  b.next_to_last_date_ = date;
  return b;
}

Schedule MakeSchedule::build() const {
  const Calendar& cal = calendar_;
  const Date effective = effective_date_;
  const Date termination = termination_date_;
  const Date first = first_date_;
  const Date next_to_last = next_to_last_date_;
  const bool has_first = !first.is_null();
  const bool has_next_to_last = !next_to_last.is_null();
  Period tenor = tenor_;
  Rule rule = rule_;

  if (tenor.length() < 0) {
    throw CvError::make_schedule("non positive tenor (" + std::to_string(tenor.length()) + ")");
  }
  if (tenor.length() == 0) rule = Rule::Zero;

  auto check_stub = [&](Date stub, bool inclusive_end, const char* which) {
    switch (rule) {
      case Rule::Backward:
      case Rule::Forward:
        if (!(effective < stub && (inclusive_end ? stub <= termination : stub < termination))) {
          throw CvError::make_schedule(std::string(which) +
                                       " out of effective-termination date range");
        }
        break;
      case Rule::ThirdWednesday:
        if (!IMM::is_imm_date(stub)) {
          throw CvError::make_schedule(std::string(which) + " is not an IMM date");
        }
        break;
      default:
        throw CvError::make_schedule(std::string(which) +
                                     " incompatible with date generation rule");
    }
  };
  if (has_first) check_stub(first, true, "first date");
  if (has_next_to_last) check_stub(next_to_last, false, "next to last date");

  const BusinessDayConvention convention = convention_;
  auto adjust = [&](Date d) { return cal.adjust(d, convention); };
  // A roll on the null calendar: plain date arithmetic, except that with end-of-month
  // rolling a month-end start lands on the month end of the target month. False when the
  // roll leaves the date range, which is past any exit date in that direction. (A bool
  // and an out-parameter rather than an optional keep the hot loop free of partial stores.)
  const bool monthly = tenor.units() == TimeUnit::Months || tenor.units() == TimeUnit::Years;
  auto null_advance = [&](Date from, std::int64_t n, Date& to) -> bool {
    try {
      to = from.advance(n * tenor.length(), tenor.units());
    } catch (const CvError&) {
      return false;
    }
    if (end_of_month_ && monthly && from == from.end_of_month()) to = to.end_of_month();
    return true;
  };

  DateList list;
  Date seed = effective;
  switch (rule) {
    case Rule::Zero:
      tenor = Period(0, TimeUnit::Years);
      list.push_back(effective, std::nullopt);
      list.push_back(termination, true);
      break;

    case Rule::Backward: {
      list.push_back(termination, std::nullopt);
      seed = termination;
      if (has_next_to_last) {
        Date rolled;
        list.push_front(next_to_last, null_advance(termination, -1, rolled) && rolled == next_to_last);
        seed = next_to_last;
      }
      const Date exit = has_first ? first : effective;
      check_roll_count(exit, seed, tenor);
      Date adjusted_front = adjust(list.front());
      for (std::int64_t k = 1;; ++k) {
        Date t;
        if (!null_advance(seed, -k, t) || t < exit) break;
        const Date adjusted = adjust(t);
        if (adjusted != adjusted_front) {
          list.push_front(t, true, adjusted);
          adjusted_front = adjusted;
        }
      }
      if (has_first && adjust(list.front()) != adjust(first)) list.push_front(first, false);
      if (adjust(list.front()) != adjust(effective)) list.push_front(effective, false);
      break;
    }

    default: {
      if (end_of_month_ && rule != Rule::Forward) {
        throw CvError::make_schedule("endOfMonth convention incompatible with date generation rule");
      }
      if (is_cds_rule(rule)) {
        Date p(effective.year(), effective.month(), 20);
        if (p > effective) p = p - Period(1, TimeUnit::Months);
        const std::uint32_t back = p.month() % 3;
        if (back != 0) p = p - Period(static_cast<std::int32_t>(back), TimeUnit::Months);
        if (adjust(p) > effective) {
          list.push_back(p - Period(3, TimeUnit::Months), std::nullopt);
          list.push_back(p, true);
        } else {
          list.push_back(p, std::nullopt);
        }
      } else {
        list.push_back(effective, std::nullopt);
      }
      seed = list.back();

      if (has_first) {
        const Date rolled = cal.advance(seed, tenor, convention, end_of_month_);
        list.push_back(first, rolled == first);
        seed = first;
      } else if (is_twentieth_rule(rule)) {
        Date n = next_twentieth(effective, rule);
        if (rule == Rule::OldCDS && n - effective < 30) n = next_twentieth(n + 1, rule);
        if (n != effective) {
          list.push_back(n, is_cds_rule(rule));
          seed = n;
        }
      }

      const Date exit = has_next_to_last ? next_to_last : termination;
      check_roll_count(seed, exit, tenor);
      Date adjusted_back = adjust(list.back());
      for (std::int64_t k = 1;; ++k) {
        Date t;
        if (!null_advance(seed, k, t) || t > exit) break;
        const Date adjusted = adjust(t);
        if (adjusted != adjusted_back) {
          list.push_back(t, true, adjusted);
          adjusted_back = adjusted;
        }
      }
      if (has_next_to_last && adjust(list.back()) != adjust(next_to_last)) {
        list.push_back(next_to_last, false);
      }
      if (cal.adjust(list.back(), termination_date_convention_) !=
          cal.adjust(termination, termination_date_convention_)) {
        if (is_twentieth_rule(rule)) {
          list.push_back(next_twentieth(termination, rule), true);
        } else {
          list.push_back(termination, false);
        }
      }
      break;
    }
  }

  std::vector<Date> dates = list.take_dates();
  std::vector<bool> flags = list.take_flags();
  std::vector<Date> adjusted = list.take_adjusted();
  if (dates.empty()) throw CvError::make_schedule("Schedule dates are empty");
  const std::size_t n = dates.size();

  auto third_wednesday = [](Date d) {
    return Date::nth_weekday(3, Weekday::Wednesday, d.month(), d.year());
  };
  if (rule == Rule::ThirdWednesday || rule == Rule::ThirdWednesdayInclusive) {
    const bool inclusive = rule == Rule::ThirdWednesdayInclusive;
    for (std::size_t i = 0; i < n; ++i) {
      if (inclusive || (i > 0 && i + 1 < n)) {
        dates[i] = third_wednesday(dates[i]);
        adjusted[i] = Date();
      }
    }
  }

  if (convention != BusinessDayConvention::Unadjusted && rule != Rule::OldCDS) {
    dates.front() = adjust(dates.front());
  }
  if (termination_date_convention_ != BusinessDayConvention::Unadjusted && !is_cds_rule(rule)) {
    dates.back() = cal.adjust(dates.back(), termination_date_convention_);
  }

  if (n > 2) {
    // Interior dates of an end-of-month schedule stay on month ends, moved back onto a
    // business day rather than into the next month.
    const bool month_ends = end_of_month_ && cal.is_end_of_month(seed);
    for (std::size_t i = 1; i + 1 < n; ++i) {
      if (!month_ends) {
        dates[i] = adjusted[i].is_null() ? adjust(dates[i]) : adjusted[i];
      } else if (convention == BusinessDayConvention::Unadjusted) {
        dates[i] = dates[i].end_of_month();
      } else {
        dates[i] = cal.adjust(dates[i].end_of_month(), BusinessDayConvention::Preceding);
      }
    }
  }

  // A stub that adjustment moved onto or past its neighbour is merged into it.
  if (dates.size() >= 2 && dates[dates.size() - 2] >= dates.back()) {
    const bool equal = dates[dates.size() - 2] == dates.back();
    dates[dates.size() - 2] = dates.back();
    dates.pop_back();
    if (flags.size() >= 2) flags[flags.size() - 2] = equal;
    if (!flags.empty()) flags.pop_back();
  }
  if (dates.size() >= 2 && dates[1] <= dates[0]) {
    const bool equal = dates[1] == dates[0];
    dates[1] = dates[0];
    dates.erase(dates.begin());
    if (flags.size() >= 2) flags[1] = equal;
    if (!flags.empty()) flags.erase(flags.begin());
  }

  Schedule s;
  s.dates_ = std::move(dates);
  s.is_regular_ = std::move(flags);
  s.calendar_ = calendar_;
  s.tenor_ = tenor;
  s.first_date_ = first;
  s.next_to_last_date_ = next_to_last;
  s.end_of_month_ = end_of_month_;
  s.convention_ = convention;
  s.termination_date_convention_ = termination_date_convention_;
  s.rule_ = rule;
  return s;
}

}  // namespace corvane
