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

// The settings one generation works with, once the tenor is checked (a zero tenor has
// turned the rule into Zero).
struct Generation {
  const Calendar& calendar;
  Period tenor;
  Rule rule;
  Date effective;
  Date termination;
  Date first;
  Date next_to_last;
  bool has_first;
  bool has_next_to_last;
  bool end_of_month;
  // A tenor in months or years, the only kind end-of-month rolling applies to.
  bool monthly;
  BusinessDayConvention convention;
  BusinessDayConvention termination_convention;

  Date adjust(Date d) const { return calendar.adjust(d, convention); }
  Date adjust_termination(Date d) const { return calendar.adjust(d, termination_convention); }

  // A roll on the null calendar: plain date arithmetic, except that with end-of-month
  // rolling a month-end start lands on the month end of the target month. False when the
  // roll leaves the date range, which is past any exit date in that direction. (A bool
  // and an out-parameter rather than an optional keep the hot loop free of partial stores.)
  bool null_advance(Date from, std::int64_t n, Date& to) const {
    const std::optional<Date> moved = from.try_advance(n * tenor.length(), tenor.units());
    if (!moved) return false;
    to = *moved;
    if (end_of_month && monthly && from == from.end_of_month()) to = to.end_of_month();
    return true;
  }
};

void check_stub(const Generation& g, Date stub, bool inclusive_end, const char* which) {
  switch (g.rule) {
    case Rule::Backward:
    case Rule::Forward:
      if (!(g.effective < stub && (inclusive_end ? stub <= g.termination : stub < g.termination))) {
        throw CvError::make_schedule(std::string(which) + " out of effective-termination date range");
      }
      break;
    case Rule::ThirdWednesday:
      if (!IMM::is_imm_date(stub)) {
        throw CvError::make_schedule(std::string(which) + " is not an IMM date");
      }
      break;
    default:
      throw CvError::make_schedule(std::string(which) + " incompatible with date generation rule");
  }
}

// From the termination date back to the effective date: the next-to-last date, the
// regular rolls, then the first date and the effective date as stubs. Returns the date the
// rolls started from.
Date roll_backward(const Generation& g, DateList& list) {
  list.push_back(g.termination, std::nullopt);
  Date seed = g.termination;
  if (g.has_next_to_last) {
    Date rolled;
    list.push_front(g.next_to_last, g.null_advance(g.termination, -1, rolled) && rolled == g.next_to_last);
    seed = g.next_to_last;
  }
  const Date exit = g.has_first ? g.first : g.effective;
  check_roll_count(exit, seed, g.tenor);
  Date adjusted_front = g.adjust(list.front());
  for (std::int64_t k = 1;; ++k) {
    Date t;
    if (!g.null_advance(seed, -k, t) || t < exit) break;
    const Date adjusted = g.adjust(t);
    if (adjusted != adjusted_front) {
      list.push_front(t, true, adjusted);
      adjusted_front = adjusted;
    }
  }
  if (g.has_first && g.adjust(list.front()) != g.adjust(g.first)) list.push_front(g.first, false);
  if (g.adjust(list.front()) != g.adjust(g.effective)) list.push_front(g.effective, false);
  return seed;
}

// The date a forward generation starts from: the effective date, or for the CDS rules
// the last quarterly 20th on or before it (a quarter earlier when that 20th adjusts past
// the effective date).
void push_forward_start(const Generation& g, DateList& list) {
  if (!is_cds_rule(g.rule)) {
    list.push_back(g.effective, std::nullopt);
    return;
  }
  Date p(g.effective.year(), g.effective.month(), 20);
  if (p > g.effective) p = p - Period(1, TimeUnit::Months);
  const std::uint32_t back = p.month() % 3;
  if (back != 0) p = p - Period(static_cast<std::int32_t>(back), TimeUnit::Months);
  if (g.adjust(p) > g.effective) {
    list.push_back(p - Period(3, TimeUnit::Months), std::nullopt);
    list.push_back(p, true);
  } else {
    list.push_back(p, std::nullopt);
  }
}

// From the effective date on to the termination date, for every rule but Zero and
// Backward: the start, the first date or the next twentieth, the regular rolls, then the
// next-to-last and termination dates as stubs. Returns the date the rolls started from.
Date roll_forward(const Generation& g, DateList& list) {
  if (g.end_of_month && g.rule != Rule::Forward) {
    throw CvError::make_schedule("endOfMonth convention incompatible with date generation rule");
  }
  push_forward_start(g, list);
  Date seed = list.back();

  if (g.has_first) {
    const Date rolled = g.calendar.advance(seed, g.tenor, g.convention, g.end_of_month);
    list.push_back(g.first, rolled == g.first);
    seed = g.first;
  } else if (is_twentieth_rule(g.rule)) {
    Date n = next_twentieth(g.effective, g.rule);
    if (g.rule == Rule::OldCDS && n - g.effective < 30) n = next_twentieth(n + 1, g.rule);
    if (n != g.effective) {
      list.push_back(n, is_cds_rule(g.rule));
      seed = n;
    }
  }

  const Date exit = g.has_next_to_last ? g.next_to_last : g.termination;
  check_roll_count(seed, exit, g.tenor);
  Date adjusted_back = g.adjust(list.back());
  for (std::int64_t k = 1;; ++k) {
    Date t;
    if (!g.null_advance(seed, k, t) || t > exit) break;
    const Date adjusted = g.adjust(t);
    if (adjusted != adjusted_back) {
      list.push_back(t, true, adjusted);
      adjusted_back = adjusted;
    }
  }
  if (g.has_next_to_last && g.adjust(list.back()) != g.adjust(g.next_to_last)) {
    list.push_back(g.next_to_last, false);
  }
  if (g.adjust_termination(list.back()) != g.adjust_termination(g.termination)) {
    if (is_twentieth_rule(g.rule)) {
      list.push_back(next_twentieth(g.termination, g.rule), true);
    } else {
      list.push_back(g.termination, false);
    }
  }
  return seed;
}

// Moves the generated dates onto their final values: third Wednesdays under those rules,
// the first and last dates by their own conventions, the interior dates by the
// convention or onto month ends. `adjusted` holds the interior dates' adjusted values
// where the rolls already computed them (the null date where not).
void adjust_dates(const Generation& g, Date seed, std::vector<Date>& dates, std::vector<Date>& adjusted) {
  const std::size_t n = dates.size();
  auto third_wednesday = [](Date d) {
    return Date::nth_weekday(3, Weekday::Wednesday, d.month(), d.year());
  };
  if (g.rule == Rule::ThirdWednesday || g.rule == Rule::ThirdWednesdayInclusive) {
    const bool inclusive = g.rule == Rule::ThirdWednesdayInclusive;
    for (std::size_t i = 0; i < n; ++i) {
      if (inclusive || (i > 0 && i + 1 < n)) {
        dates[i] = third_wednesday(dates[i]);
        adjusted[i] = Date();
      }
    }
  }

  if (g.convention != BusinessDayConvention::Unadjusted && g.rule != Rule::OldCDS) {
    dates.front() = g.adjust(dates.front());
  }
  if (g.termination_convention != BusinessDayConvention::Unadjusted && !is_cds_rule(g.rule)) {
    dates.back() = g.adjust_termination(dates.back());
  }

  if (n > 2) {
    // Interior dates of an end-of-month schedule stay on month ends, moved back onto a
    // business day rather than into the next month.
    const bool month_ends = g.end_of_month && g.calendar.is_end_of_month(seed);
    for (std::size_t i = 1; i + 1 < n; ++i) {
      if (!month_ends) {
        dates[i] = adjusted[i].is_null() ? g.adjust(dates[i]) : adjusted[i];
      } else if (g.convention == BusinessDayConvention::Unadjusted) {
        dates[i] = dates[i].end_of_month();
      } else {
        dates[i] = g.calendar.adjust(dates[i].end_of_month(), BusinessDayConvention::Preceding);
      }
    }
  }
}

// A stub that adjustment moved onto or past its neighbour is merged into it.
void merge_moved_stubs(std::vector<Date>& dates, std::vector<bool>& flags) {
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
}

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
  if (tenor_.length() < 0) {
    throw CvError::make_schedule("non positive tenor (" + std::to_string(tenor_.length()) + ")");
  }
  Generation g{.calendar = calendar_,
               .tenor = tenor_,
               .rule = tenor_.length() == 0 ? Rule::Zero : rule_,
               .effective = effective_date_,
               .termination = termination_date_,
               .first = first_date_,
               .next_to_last = next_to_last_date_,
               .has_first = !first_date_.is_null(),
               .has_next_to_last = !next_to_last_date_.is_null(),
               .end_of_month = end_of_month_,
               .monthly = tenor_.units() == TimeUnit::Months || tenor_.units() == TimeUnit::Years,
               .convention = convention_,
               .termination_convention = termination_date_convention_};
  if (g.has_first) check_stub(g, g.first, true, "first date");
  if (g.has_next_to_last) check_stub(g, g.next_to_last, false, "next to last date");

  DateList list;
  Date seed = g.effective;
  switch (g.rule) {
    case Rule::Zero:
      g.tenor = Period(0, TimeUnit::Years);
      list.push_back(g.effective, std::nullopt);
      list.push_back(g.termination, true);
      break;
    case Rule::Backward:
      seed = roll_backward(g, list);
      break;
    default:
      seed = roll_forward(g, list);
      break;
  }

  std::vector<Date> dates = list.take_dates();
  std::vector<bool> flags = list.take_flags();
  std::vector<Date> adjusted = list.take_adjusted();
  if (dates.empty()) throw CvError::make_schedule("Schedule dates are empty");
  adjust_dates(g, seed, dates, adjusted);
  merge_moved_stubs(dates, flags);

  Schedule s;
  s.dates_ = std::move(dates);
  s.is_regular_ = std::move(flags);
  s.calendar_ = calendar_;
  s.tenor_ = g.tenor;
  s.first_date_ = first_date_;
  s.next_to_last_date_ = next_to_last_date_;
  s.end_of_month_ = end_of_month_;
  s.convention_ = convention_;
  s.termination_date_convention_ = termination_date_convention_;
  s.rule_ = g.rule;
  return s;
}

}  // namespace corvane
