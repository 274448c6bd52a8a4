/*
 * Computes the signed day count and year fraction between two dates by switching on a stored kind,
 * and converts that kind to and from its name. Plain subtractions and the 30/360 count are done
 * here, while the remaining kinds go to stateless rule objects built for the call. Parsing,
 * printing and JSON share one name table.
 */
#include "time/day_counter.hpp"

#include <string>

#include "time/daycounters/actual_actual.hpp"
#include "time/daycounters/business_252.hpp"
#include "time/daycounters/thirty_360_us.hpp"
#include "utils/cv_error.hpp"
#include "utils/json_text.hpp"
#include "utils/record_reader.hpp"
#include "utils/utf8.hpp"

namespace corvane {
namespace {

// 30/360 bond basis: a 31st start counts as the 30th, and so does a 31st end after a
// start on the 30th or 31st. February has no rule of its own here.
std::int64_t thirty_360_count(Date start, Date end) {
  const YearMonthDay a = start.year_month_day();
  const YearMonthDay b = end.year_month_day();
  std::int64_t d1 = a.day;
  std::int64_t d2 = b.day;
  if (d1 == 31) {
    d1 = 30;
    if (d2 == 31) d2 = 30;
  } else if (d2 == 31 && d1 == 30) {
    d2 = 30;
  }
  // Terms may be negative and still sum correctly: 31 January to 1 March 2023 gives 30 * 2 + (1 -
  // 30) = 31.
  return 360 * (std::int64_t{b.year} - a.year) + 30 * (std::int64_t{b.month} - a.month) + (d2 - d1);
}

// The order must match both the Kind values and kAll: name() indexes this table by kind, while
// parse() and read_value() use a position found here to index kAll.
const std::array<std::string_view, 6>& day_counter_names() {
  static const std::array<std::string_view, 6> names = {
      "Actual360", "Actual365", "Thirty360", "Thirty360US", "ActualActual", "Business252"};
  return names;
}

}  // namespace

DayCounter DayCounter::parse(std::string_view text) {
  const auto& names = day_counter_names();
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == text) return kAll[i];
  }
  throw CvError::invalid_value("Invalid day counter: " + utf8_lossy(text));
}

std::string_view DayCounter::name() const { return day_counter_names()[kind_]; }

std::int64_t DayCounter::day_count(Date start, Date end) const {
  switch (kind_) {
    case Actual360:
    case Actual365:
    case ActualActual: return end - start;
    case Thirty360: return thirty_360_count(start, end);
    // The corvane:: prefix is needed because inside the class the bare name means the enumerator,
    // not the rule class.
    case Thirty360US: return corvane::Thirty360US().day_count(start, end);
    case Business252: return corvane::Business252().day_count(start, end);
  }
  return end - start;
}

// The inline year_fraction() answers Actual360 and Actual365 itself, so calls from there arrive
// with the other four kinds.
double DayCounter::other_year_fraction(Date start, Date end) const {
  switch (kind_) {
    case Actual360: return static_cast<double>(end - start) / 360.0;
    case Actual365: return static_cast<double>(end - start) / 365.0;
    case Thirty360: return static_cast<double>(thirty_360_count(start, end)) / 360.0;
    case Thirty360US: return corvane::Thirty360US().year_fraction(start, end);
    case ActualActual: return corvane::ActualActual().year_fraction(start, end);
    case Business252: return corvane::Business252().year_fraction(start, end);
  }
  return 0.0;
}

JsonNode write_json(const DayCounter& day_counter) { return json_string(std::string(day_counter.name())); }

DayCounter read_value(RecordReader& reader, std::type_identity<DayCounter>) {
  return DayCounter::kAll[reader.read_unit_variant(day_counter_names())];
}

}  // namespace corvane
