// Calendar: which dates are business days, and how dates move onto and along them. A plain
// immutable value naming one holiday rule (none, weekends only, a national calendar with
// its market, or a joint calendar over member calendars), with optional added and removed
// holidays. Its text form ("TARGET", "UnitedStates(Sofr)",
// "JointCalendar(JoinHolidays,TARGET,Japan)") is part of the library's vocabulary.
//
//   const Calendar target = Calendar::parse("TARGET");
//   target.adjust(Date(2024, 12, 25), BusinessDayConvention::Following);  // 2024-12-27
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "time/calendars/brazil.hpp"
#include "time/calendars/chile.hpp"
#include "time/calendars/united_states.hpp"
#include "time/conventions.hpp"
#include "time/date.hpp"

namespace corvane {

class BusinessDayTable;
class Period;

enum class CalendarKind : std::uint8_t {
  NullCalendar,
  WeekendsOnly,
  TARGET,
  UnitedStates,
  Brazil,
  Chile,
  UnitedKingdom,
  Japan,
  JointCalendar,
};

// How a joint calendar combines its members: JoinHolidays closes on any member's holiday,
// JoinBusinessDays opens when any member is open.
enum class JointCalendarRule : std::uint8_t { JoinHolidays, JoinBusinessDays };

std::string_view name(JointCalendarRule rule);

class Calendar {
 public:
  // Deepest nesting of joint calendars accepted, from text or from code.
  static constexpr int kMaxJointDepth = 128;
  // Most members one joint calendar takes, and most plain calendars a joint calendar holds
  // counting those of nested members (repeats included). Real ones join a handful of
  // markets; a question outside the precomputed years asks every plain calendar held, so
  // these bound its cost.
  static constexpr std::size_t kMaxJointMembers = 64;
  static constexpr std::size_t kMaxJointCalendars = 256;
  // Widest range, in calendar days, that a count or a list walks, and the largest
  // business-day count `advance` moves by: about 2,700 years, far beyond any schedule,
  // and small enough that no call runs for more than a fraction of a second.
  static constexpr std::int64_t kMaxWalkDays = 1'000'000;
  // Widest range a list covers: about 550 years. A list hands back one date per day it
  // keeps, and a caller turns each into an object of its own, so its cost is the list's
  // length, not the walk's.
  static constexpr std::int64_t kMaxListDays = 200'000;

  // The null calendar: every day is a business day.
  Calendar();

  static Calendar null_calendar();
  static Calendar weekends_only();
  static Calendar target();
  static Calendar united_states(UnitedStatesMarket market = UnitedStatesMarket::Sofr);
  static Calendar brazil(BrazilMarket market = BrazilMarket::Settlement);
  static Calendar chile(ChileMarket market = ChileMarket::SSE);
  static Calendar united_kingdom();
  static Calendar japan();
  // Members in the given order. Fewer than two is CvError::InvalidValue "JointCalendar
  // requires at least two calendars"; more than kMaxJointMembers members, more than
  // kMaxJointCalendars plain calendars in all, and nesting beyond kMaxJointDepth are
  // InvalidValue too.
  static Calendar joint(std::vector<Calendar> members, JointCalendarRule rule);

  // Reads the text form exactly (no trimming, case-sensitive). Errors are
  // CvError::InvalidValue "Invalid calendar: {text}", "Invalid joint calendar: {text}",
  // "JointCalendar requires at least two calendars", the member limits of `joint` (the
  // number of members checked before any is read; a failing member reports its own error),
  // and CvError::Parsing when joint calendars nest deeper than kMaxJointDepth.
  static Calendar parse(std::string_view text);
  // What `parse` reads, in words for a message: every plain calendar's name in order, then
  // the joint form: "NullCalendar, WeekendsOnly, ..., Japan; or JointCalendar(JoinHolidays,
  // A,B,...) or JointCalendar(JoinBusinessDays,A,B,...) over two or more of these".
  static std::string accepted_names();

  // The same calendar with further dates that are never (added) or always (removed,
  // unless also added) business days.
  [[nodiscard]] Calendar with_added_holidays(std::vector<Date> dates) const;
  [[nodiscard]] Calendar with_removed_holidays(std::vector<Date> dates) const;

  CalendarKind kind() const { return kind_; }
  // Meaningful for the kinds they name.
  UnitedStatesMarket united_states_market() const { return static_cast<UnitedStatesMarket>(market_); }
  BrazilMarket brazil_market() const { return static_cast<BrazilMarket>(market_); }
  JointCalendarRule joint_rule() const { return rule_; }
  // Empty unless a joint calendar.
  std::span<const Calendar> members() const;
  // Ascending.
  std::span<const Date> added_holidays() const;
  std::span<const Date> removed_holidays() const;

  // The text form: "TARGET", "UnitedKingdom(Settlement)",
  // "JointCalendar(JoinBusinessDays,TARGET,UnitedStates(Sofr))".
  std::string name() const;

  bool is_business_day(Date date) const;
  bool is_holiday(Date date) const { return !is_business_day(date); }
  // The calendar's own rule, ignoring its added and removed holidays.
  bool is_business_day_by_rule(Date date) const;
  // Whether a weekday is a weekend day of this calendar (none for the null calendar).
  bool is_weekend(Weekday weekday) const;
  // Whether the first business day after `date` falls in another month.
  bool is_end_of_month(Date date) const;

  // A business day under every convention but Unadjusted. The null date is refused with
  // CvError::InvalidValue.
  Date adjust(Date date, BusinessDayConvention convention = BusinessDayConvention::Following) const;
  // Days: the n-th business day after (n > 0) or before (n < 0) the date, the date itself
  // for 0; |n| above kMaxWalkDays is CvError::InvalidValue. Weeks: 7n calendar days, then
  // adjusted. Months and Years: calendar months with the day clamped, then adjusted, or,
  // with end_of_month and an end-of-month start, the last business day of the target
  // month. A result outside the date range is CvError::InvalidValue.
  Date advance(Date date, std::int32_t n, TimeUnit unit,
               BusinessDayConvention convention = BusinessDayConvention::Following,
               bool end_of_month = false) const;
  Date advance(Date date, const Period& period,
               BusinessDayConvention convention = BusinessDayConvention::Following,
               bool end_of_month = false) const;

  // Business days strictly between the dates, plus `from` if include_first and `to` if
  // include_last; negated when `to` is before `from`. Ranges wider than kMaxWalkDays are
  // CvError::InvalidValue.
  std::int64_t business_days_between(Date from, Date to, bool include_first = true,
                                     bool include_last = false) const;
  // Ascending dates of [from, to] that are not business days; weekend days only with
  // include_weekends. Empty when to < from; wider than kMaxListDays is CvError::InvalidValue.
  std::vector<Date> holiday_list(Date from, Date to, bool include_weekends = false) const;
  // Ascending business days of [from, to]. Same bounds as holiday_list.
  std::vector<Date> business_day_list(Date from, Date to) const;

 private:
  struct Extras;

  Calendar(CalendarKind kind, std::uint8_t market);
  static Calendar parse_at(std::string_view text, std::size_t position, int depth);
  Calendar with_holidays(std::vector<Date> dates, std::vector<Date> Extras::*which) const;

  const BusinessDayTable& table() const;
  bool is_business_day_at(std::int64_t serial) const;
  bool rule_at(std::int64_t serial) const;
  bool is_business_day_outside_table(std::int64_t serial) const;
  // `answers` holds each plain calendar kind's answer for `serial` once known.
  bool outside_table(std::int64_t serial, std::span<std::int8_t> answers) const;
  bool rule_outside_table(std::int64_t serial, std::span<std::int8_t> answers) const;
  void fill_table(BusinessDayTable& out) const;
  std::int64_t following(std::int64_t serial) const;
  std::int64_t preceding(std::int64_t serial) const;
  std::int64_t advance_business_days(std::int64_t serial, std::int64_t n) const;
  void check_walk(Date from, Date to, std::int64_t max_days = kMaxWalkDays) const;
  void append_name(std::string& out) const;

  CalendarKind kind_ = CalendarKind::NullCalendar;
  std::uint8_t market_ = 0;
  JointCalendarRule rule_ = JointCalendarRule::JoinHolidays;
  std::uint8_t depth_ = 0;  // joint nesting levels below and including this calendar
  std::uint16_t plain_calendars_ = 1;  // held, counting nested members' and repeats
  // The table of the plain rule; null when `extras_` holds the members or holiday sets.
  const BusinessDayTable* table_ = nullptr;
  // Immutable once built and shared between copies, which therefore stay cheap to copy.
  std::shared_ptr<const Extras> extras_;
};

}  // namespace corvane
