// Date: one day of the proleptic Gregorian calendar, without time of day or zone, held
// as a signed count of days since 1970-01-01 (the epoch of std::chrono::sys_days).
// The range is 1 January -262143 to 31 December 262142; its first day is the null date,
// which stands for "no date" in optional date settings.
//
//   Date d = Date(2024, 1, 31) + Period(1, TimeUnit::Months);  // 2024-02-29
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "time/conventions.hpp"

namespace corvane {

class Period;

// A date's calendar fields, decoded together.
struct YearMonthDay {
  std::int32_t year;
  std::uint32_t month;  // 1 to 12
  std::uint32_t day;    // 1 to 31
};

class Date {
 public:
  // std::chrono::year stops at +-32767, well short of the range a Date must cover (the
  // null date is in the year -262143), so the civil conversion is the library's own,
  // exact over the whole range; chrono is used for the day count and the weekday.
  static constexpr std::int32_t kMinYear = -262143;
  static constexpr std::int32_t kMaxYear = 262142;

  // The null date (the smallest date a Date can hold).
  constexpr Date() = default;

  // The three numbers must form a calendar date inside the range; otherwise
  // CvError::InvalidValue "Invalid date: {year}-{month}-{day}" (numbers as given).
  Date(std::int32_t year, std::uint32_t month, std::uint32_t day);

  static bool is_valid(std::int64_t year, std::int64_t month, std::int64_t day);
  static constexpr Date null() { return Date(); }
  static constexpr Date min() { return Date(); }
  static Date max();

  // Days since 1970-01-01; outside the range is CvError::InvalidValue. Conversions from
  // and to std::chrono::sys_days are in time/date_chrono.hpp.
  static Date from_days_since_epoch(std::int64_t days);
  constexpr std::int32_t days_since_epoch() const { return serial_; }

  // The n-th weekday `weekday` (n from 1) of the month; a weekday the month does not
  // have is CvError::InvalidValue "valid date for nth weekday".
  static Date nth_weekday(std::int32_t n, Weekday weekday, std::uint32_t month, std::int32_t year);

  // Reads the whole text with a strftime-style format (the library's own directive
  // table, see date_format.hpp); failure is CvError::DateParsing.
  static Date parse(std::string_view text, std::string_view format = "%Y-%m-%d");
  // The same reading, none where parse fails: for a caller that tries another reading of
  // a text that is no date.
  static std::optional<Date> try_parse(std::string_view text, std::string_view format = "%Y-%m-%d");

  bool is_null() const { return serial_ == kMinSerial; }

  // One decoding for all three fields, where more than one is needed.
  YearMonthDay year_month_day() const;
  std::int32_t year() const;
  std::uint32_t month() const;
  std::uint32_t day() const;
  Weekday weekday() const;
  std::uint32_t day_of_year() const;
  std::uint32_t days_in_month() const;
  bool is_leap_year() const;
  Date end_of_month() const;

  // Moves by n units: Days and Weeks by n and 7n calendar days, Months and Years by n
  // and 12n calendar months with the day clamped to the end of a shorter month.
  // Computed in 64 bits; a result outside the date range is CvError::InvalidValue.
  Date advance(std::int64_t n, TimeUnit unit) const;
  // The same move, none where its result leaves the date range.
  std::optional<Date> try_advance(std::int64_t n, TimeUnit unit) const;

  // "%Y-%m-%d".
  std::string to_string() const;
  // Writes with a strftime-style format; a bad directive is CvError::DateParsing.
  std::string to_str(std::string_view format) const;

  friend constexpr bool operator==(Date, Date) = default;
  friend constexpr std::strong_ordering operator<=>(Date, Date) = default;

  // A sum inside the date range is the plain sum; anything else takes advance() for its
  // range error. Inline: schedules and curve queries step dates by days all the time.
  Date& operator+=(std::int64_t days) {
    const std::int64_t serial = serial_;
    if (days >= kMinSerial - serial && days <= kMaxSerial - serial) {
      serial_ = static_cast<std::int32_t>(serial + days);
      return *this;
    }
    return *this = advance(days, TimeUnit::Days);
  }
  Date& operator-=(std::int64_t days);
  friend Date operator+(Date d, std::int64_t days) { return d += days; }
  friend Date operator-(Date d, std::int64_t days) { return d -= days; }
  // Signed days from `b` to `a` (positive when `a` is later).
  friend constexpr std::int64_t operator-(Date a, Date b) {
    return std::int64_t{a.serial_} - std::int64_t{b.serial_};
  }
  friend Date operator+(Date d, const Period& p);
  friend Date operator-(Date d, const Period& p);

 private:
  static constexpr std::int32_t kMinSerial = -96465292;  // -262143-01-01
  static constexpr std::int32_t kMaxSerial = 95026236;   // 262142-12-31
  explicit constexpr Date(std::int32_t serial, int) : serial_(serial) {}

  std::int32_t serial_ = kMinSerial;
};

// Days of `month` in `year` (28 to 31); month must be 1 to 12.
std::uint32_t days_in_month(std::int64_t year, std::uint32_t month);
bool is_leap_year(std::int64_t year);

}  // namespace corvane

template <>
struct std::hash<corvane::Date> {
  std::size_t operator()(corvane::Date d) const noexcept {
    return std::hash<std::int32_t>()(d.days_since_epoch());
  }
};
