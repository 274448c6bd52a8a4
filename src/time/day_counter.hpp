// DayCounter: the day-count convention that turns two dates into a day count and a year
// fraction: Actual360, Actual365, Thirty360 (bond basis), Thirty360US, ActualActual (split
// by calendar year) and Business252 (Brazilian business days over 252). Its variant name
// is its text form.
//
//   double t = DayCounter(DayCounter::Actual360).year_fraction(start, end);
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "time/date.hpp"

namespace corvane {

class RecordReader;
struct JsonNode;

class DayCounter {
 public:
  enum Kind : std::uint8_t {
    Actual360 = 0,
    Actual365 = 1,
    Thirty360 = 2,
    Thirty360US = 3,
    ActualActual = 4,
    Business252 = 5,
  };
  static constexpr std::array<Kind, 6> kAll = {Actual360,   Actual365,    Thirty360,
                                               Thirty360US, ActualActual, Business252};

  constexpr DayCounter() = default;
  constexpr DayCounter(Kind kind) : kind_(kind) {}  // NOLINT: a kind is a day counter

  // The whole text must equal a variant name (case-sensitive, no trimming); otherwise
  // CvError::InvalidValue "Invalid day counter: {text}".
  static DayCounter parse(std::string_view text);

  constexpr Kind kind() const { return kind_; }
  std::string_view name() const;

  // Signed: a reversed pair counts negative (the 30/360 rules adjust the days as given,
  // so a reversed pair need not give exactly the negated forward count).
  std::int64_t day_count(Date start, Date end) const;
  // Inline for the actual counts, the day difference over the year basis: curves read
  // one per query.
  double year_fraction(Date start, Date end) const {
    if (kind_ == Actual360) return static_cast<double>(end - start) / 360.0;
    if (kind_ == Actual365) return static_cast<double>(end - start) / 365.0;
    return other_year_fraction(start, end);
  }

  friend constexpr bool operator==(DayCounter, DayCounter) = default;

 private:
  double other_year_fraction(Date start, Date end) const;

  Kind kind_ = Actual360;
};

// Written as the variant name; read from the name or from an object with one key naming
// it. Bad shapes and names are CvError::Deserialization.
JsonNode write_json(const DayCounter& day_counter);
// The record reader's hook.
DayCounter read_value(RecordReader& reader, std::type_identity<DayCounter>);

}  // namespace corvane
