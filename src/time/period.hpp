// Period: a signed length in a time unit, the library's tenor, lag and schedule step.
// Written as one length and one unit letter ("3M", "-2D"); read as a sum of unsigned
// tokens, so "1Y6M" reads as 18 months and is written back as "18M".
//
//   Period p = Period::parse("1Y6M");  // p == Period(18, TimeUnit::Months)
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "time/conventions.hpp"

namespace corvane {

class RecordReader;

class Period {
 public:
  constexpr Period() = default;  // 0D
  constexpr Period(std::int32_t length, TimeUnit units) : length_(length), units_(units) {}

  constexpr std::int32_t length() const { return length_; }
  constexpr TimeUnit units() const { return units_; }

  // Tokens of digits each closed by one unit letter, added left to right. Errors are
  // CvError::PeriodOperation: "Invalid period length ({})", "Invalid time unit ({})",
  // or the error of the addition. No sign is read: "-1M" fails.
  static Period parse(std::string_view text);

  // The tenor of a payment frequency (Quarterly is 3M, Once is 0Y, NoFrequency 0D);
  // OtherFrequency has none.
  static std::optional<Period> from_frequency(Frequency frequency);
  // The frequency with this period (sign ignored), OtherFrequency when none fits.
  Frequency frequency() const;

  // "3M", "-2D", "0D".
  std::string to_string() const;
  // "Period { length: 1, units: Days }", the form used inside error messages.
  std::string debug_string() const;

  friend constexpr bool operator==(Period, Period) = default;

  // Checked: a length outside 32 bits is CvError::PeriodOperation.
  Period operator-() const;
  // Same units add; Years and Months combine into Months, Weeks and Days into Days;
  // a zero left operand gives the right one. Day-based plus month-based units fail
  // with CvError::PeriodOperation "impossible addition between {} and {}"; a length
  // outside 32 bits fails with "overflowing addition between {} and {}".
  friend Period operator+(Period a, Period b);
  // k times the length, checked.
  friend Period operator*(std::int64_t k, Period p);
  friend Period operator*(Period p, std::int64_t k) { return k * p; }

 private:
  std::int32_t length_ = 0;
  TimeUnit units_ = TimeUnit::Days;
};

// The record reader's hook: a period is its text; another kind of value is a type error
// expecting "a string in the format like 1Y or 1Y6M".
Period read_value(RecordReader& reader, std::type_identity<Period>);

}  // namespace corvane
