/*
 * Does calendar arithmetic on a single signed day count. Calendar fields are checked once, on
 * construction, and turned into the serial; the accessors decode them again on each call. Moves by
 * days and weeks add to the serial, while moves by months and years go through the fields and
 * back. try_advance holds the range rules, and advance and the operators here turn its empty
 * answer into an error. Text reading and writing is handed to the date_format functions.
 */
#include "time/date.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <variant>

#include "time/date_chrono.hpp"
#include "time/date_format.hpp"
#include "time/internal/civil.hpp"
#include "time/period.hpp"
#include "utils/cv_error.hpp"

namespace corvane {
namespace {

using internal::CivilFields;
using internal::civil_from_days;
using internal::days_from_civil;
using internal::floor_div;

// Ties the range to the conversion at compile time. The two limits repeat Date's private
// kMinSerial and kMaxSerial, so a change of kMinYear or kMaxYear has to change the serials in both
// places.
static_assert(days_from_civil(1970, 1, 1) == 0);
static_assert(days_from_civil(Date::kMinYear, 1, 1) == -96465292);
static_assert(days_from_civil(Date::kMaxYear, 12, 31) == 95026236);
static_assert(civil_from_days(-96465292).year == Date::kMinYear);
static_assert(civil_from_days(95026236).month == 12 && civil_from_days(95026236).day == 31);
// Day 19782 is 2024-02-29, a check that the decoding places a leap day.
static_assert(civil_from_days(19782).month == 2 && civil_from_days(19782).day == 29);

// One day past the last date reads "Date out of range: advancing +262142-12-31 by 1D".
std::string advance_text(Date d, std::int64_t n, TimeUnit unit) {
  return "Date out of range: advancing " + d.to_string() + " by " + std::to_string(n) +
         unit_letter(unit);
}

}  // namespace

// 2000 is a leap year and 1900 is not. Negative years work too, since a multiple leaves remainder
// zero whatever its sign.
bool is_leap_year(std::int64_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

std::uint32_t days_in_month(std::int64_t year, std::uint32_t month) {
  switch (month) {
    case 4: case 6: case 9: case 11: return 30;
    case 2: return is_leap_year(year) ? 29 : 28;
    default: return 31;
  }
}

// Takes 64-bit numbers so that callers can test values before narrowing them. The month is checked
// ahead of the cast, which would otherwise fold 2^32 + 1 into January.
bool Date::is_valid(std::int64_t year, std::int64_t month, std::int64_t day) {
  return year >= kMinYear && year <= kMaxYear && month >= 1 && month <= 12 && day >= 1 &&
         day <= corvane::days_in_month(year, static_cast<std::uint32_t>(month));
}

Date::Date(std::int32_t year, std::uint32_t month, std::uint32_t day) {
  if (!is_valid(year, month, day)) {
    throw CvError::invalid_value("Invalid date: " + std::to_string(year) + "-" +
                                 std::to_string(month) + "-" + std::to_string(day));
  }
  serial_ = static_cast<std::int32_t>(days_from_civil(year, month, day));
}

// The second argument is a mere tag that selects the private constructor from a serial. That
// constructor checks nothing, so its callers must have the serial in range already.
Date Date::max() { return Date(static_cast<std::int32_t>(kMaxSerial), 0); }

Date Date::from_days_since_epoch(std::int64_t days) {
  if (days < kMinSerial || days > kMaxSerial) {
    throw CvError::invalid_value("Date out of range: " + std::to_string(days) +
                                 " days from 1970-01-01");
  }
  return Date(static_cast<std::int32_t>(days), 0);
}

// Counts from the weekday of the 1st. For the third Wednesday of January 2024, the 1st is a
// Monday, so w is 4, w1 is 2 and the day is 1 + 2 + 7 * 2 = 17. A weekday earlier in the week than
// the 1st first occurs a week later, hence no subtraction from n.
Date Date::nth_weekday(std::int32_t n, Weekday weekday, std::uint32_t month, std::int32_t year) {
  const Date first(year, month, 1);
  const int w = static_cast<int>(weekday);
  const int w1 = static_cast<int>(first.weekday());
  const std::int64_t day =
      1 + (w - w1) + 7 * (static_cast<std::int64_t>(n) - (w >= w1 ? 1 : 0));
  if (day < 0) throw CvError::invalid_value("valid day for nth weekday");
  // A fifth Wednesday in February 2024 comes out as day 35 and is refused here.
  if (day < 1 || day > first.days_in_month()) {
    throw CvError::invalid_value("valid date for nth weekday");
  }
  return first + (day - 1);
}

Date Date::parse(std::string_view text, std::string_view format) {
  return parse_date(text, format);
}

// A bad format gives an empty result as well, not just unreadable text.
std::optional<Date> Date::try_parse(std::string_view text, std::string_view format) {
  const std::variant<Date, DateParseFailure> read = parse_date_or_failure(text, format);
  if (const Date* date = std::get_if<Date>(&read)) return *date;
  return std::nullopt;
}

YearMonthDay Date::year_month_day() const {
  const CivilFields c = civil_from_days(serial_);
  return {static_cast<std::int32_t>(c.year), c.month, c.day};
}

std::int32_t Date::year() const { return static_cast<std::int32_t>(civil_from_days(serial_).year); }
std::uint32_t Date::month() const { return civil_from_days(serial_).month; }
std::uint32_t Date::day() const { return civil_from_days(serial_).day; }

// chrono encodes Sunday as 0 and Weekday starts at 1. The epoch day, a Thursday, gives 4 + 1 = 5.
Weekday Date::weekday() const {
  return static_cast<Weekday>(std::chrono::weekday(to_sys_days(*this)).c_encoding() + 1);
}

std::uint32_t Date::day_of_year() const {
  const CivilFields c = civil_from_days(serial_);
  return static_cast<std::uint32_t>(serial_ - days_from_civil(c.year, 1, 1) + 1);
}

std::uint32_t Date::days_in_month() const {
  const CivilFields c = civil_from_days(serial_);
  // The qualified name is needed because the member of the same name hides the free function here.
  return corvane::days_in_month(c.year, c.month);
}

bool Date::is_leap_year() const { return corvane::is_leap_year(year()); }

Date Date::end_of_month() const {
  const CivilFields c = civil_from_days(serial_);
  return Date(static_cast<std::int32_t>(days_from_civil(c.year, c.month,
                                                        corvane::days_in_month(c.year, c.month))),
              0);
}

std::optional<Date> Date::try_advance(std::int64_t n, TimeUnit unit) const {
  // Counts are bounded well inside 64 bits before any multiplication: no date range is
  // wider than 2^28 days or 2^24 months, so anything larger is out of range anyway.
  constexpr std::int64_t kBound = std::int64_t{1} << 40;
  if (n > kBound || n < -kBound) return std::nullopt;
  switch (unit) {
    case TimeUnit::Days:
    case TimeUnit::Weeks: {
      const std::int64_t days = unit == TimeUnit::Days ? n : 7 * n;
      const std::int64_t target = std::int64_t{serial_} + days;
      if (target < kMinSerial || target > kMaxSerial) return std::nullopt;
      return Date(static_cast<std::int32_t>(target), 0);
    }
    case TimeUnit::Months:
    case TimeUnit::Years: {
      const std::int64_t months = unit == TimeUnit::Months ? n : 12 * n;
      const CivilFields c = civil_from_days(serial_);
      // Counts months from year 0, with January as 0. 2024-01-31 plus one month gives 24289, which
      // splits into year 2024 and month 2, and the day is then clamped to 29.
      const std::int64_t index = c.year * 12 + (c.month - 1) + months;
      // The division must round down: December of year -1 has index -1, and truncation would give
      // year 0 with month 0.
      const std::int64_t year = floor_div(index, 12);
      const auto month = static_cast<std::uint32_t>(index - year * 12 + 1);
      // Checking the year is enough, because the range begins on 1 January and ends on 31
      // December.
      if (year < kMinYear || year > kMaxYear) return std::nullopt;
      const std::uint32_t last = corvane::days_in_month(year, month);
      const std::uint32_t day = c.day < last ? c.day : last;
      return Date(static_cast<std::int32_t>(days_from_civil(year, month, day)), 0);
    }
  }
  return *this;
}

Date Date::advance(std::int64_t n, TimeUnit unit) const {
  if (const std::optional<Date> moved = try_advance(n, unit)) return *moved;
  throw CvError::invalid_value(advance_text(*this, n, unit));
}

std::string Date::to_string() const { return format_date(*this, "%Y-%m-%d"); }

std::string Date::to_str(std::string_view format) const { return format_date(*this, format); }

Date& Date::operator-=(std::int64_t days) {
  // Negating the most negative count would overflow; it is out of range either way.
  if (days == INT64_MIN) throw CvError::invalid_value(advance_text(*this, days, TimeUnit::Days));
  // The error text shows the negated count, so a failed subtraction of 5 reads "by -5D". The date
  // is assigned after advance succeeds and keeps its value if that throws.
  return *this = advance(-days, TimeUnit::Days);
}

Date operator+(Date d, const Period& p) { return d.advance(p.length(), p.units()); }

// The length is widened before the minus sign, so negation cannot overflow a narrower type.
Date operator-(Date d, const Period& p) { return d.advance(-std::int64_t{p.length()}, p.units()); }

}  // namespace corvane
