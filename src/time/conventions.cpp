/*
 * Spells each enumerator as text and reads three of the enumerations back from that text. The
 * name() overloads are the one source of spellings: parse_by_name compares its input with what
 * they return, so a renamed variant changes writing and reading together. The variants to try come
 * from the kAll arrays in the header, which have to grow along with the enumerations and the
 * switches here. Nothing is cached or shared between calls.
 */
#include "time/conventions.hpp"

#include <string>

#include "utils/cv_error.hpp"
#include "utils/utf8.hpp"

namespace corvane {

std::string_view name(TimeUnit unit) {
  switch (unit) {
    case TimeUnit::Days: return "Days";
    case TimeUnit::Weeks: return "Weeks";
    case TimeUnit::Months: return "Months";
    case TimeUnit::Years: return "Years";
  }
  // Reached when the value matches no enumerator, as after a cast from a stray integer. Leaving
  // out a default label lets compilers warn when a new enumerator has no case.
  return "Days";
}

std::string_view name(Weekday weekday) {
  switch (weekday) {
    case Weekday::Sunday: return "Sunday";
    case Weekday::Monday: return "Monday";
    case Weekday::Tuesday: return "Tuesday";
    case Weekday::Wednesday: return "Wednesday";
    case Weekday::Thursday: return "Thursday";
    case Weekday::Friday: return "Friday";
    case Weekday::Saturday: return "Saturday";
  }
  return "Sunday";
}

std::string_view name(Frequency frequency) {
  switch (frequency) {
    case Frequency::NoFrequency: return "NoFrequency";
    case Frequency::Once: return "Once";
    case Frequency::Annual: return "Annual";
    case Frequency::Semiannual: return "Semiannual";
    case Frequency::EveryFourthMonth: return "EveryFourthMonth";
    case Frequency::Quarterly: return "Quarterly";
    case Frequency::Bimonthly: return "Bimonthly";
    case Frequency::Monthly: return "Monthly";
    case Frequency::EveryFourthWeek: return "EveryFourthWeek";
    case Frequency::Biweekly: return "Biweekly";
    case Frequency::Weekly: return "Weekly";
    case Frequency::Daily: return "Daily";
    case Frequency::OtherFrequency: return "OtherFrequency";
  }
  return "OtherFrequency";
}

std::string_view name(BusinessDayConvention convention) {
  switch (convention) {
    case BusinessDayConvention::Following: return "Following";
    case BusinessDayConvention::ModifiedFollowing: return "ModifiedFollowing";
    case BusinessDayConvention::Preceding: return "Preceding";
    case BusinessDayConvention::ModifiedPreceding: return "ModifiedPreceding";
    case BusinessDayConvention::Unadjusted: return "Unadjusted";
    case BusinessDayConvention::HalfMonthModifiedFollowing: return "HalfMonthModifiedFollowing";
    case BusinessDayConvention::Nearest: return "Nearest";
  }
  return "Unadjusted";
}

std::string_view name(DateGenerationRule rule) {
  switch (rule) {
    case DateGenerationRule::Backward: return "Backward";
    case DateGenerationRule::Forward: return "Forward";
    case DateGenerationRule::Zero: return "Zero";
    case DateGenerationRule::ThirdWednesday: return "ThirdWednesday";
    case DateGenerationRule::ThirdWednesdayInclusive: return "ThirdWednesdayInclusive";
    case DateGenerationRule::Twentieth: return "Twentieth";
    case DateGenerationRule::TwentiethIMM: return "TwentiethIMM";
    case DateGenerationRule::OldCDS: return "OldCDS";
    case DateGenerationRule::CDS: return "CDS";
    case DateGenerationRule::CDS2015: return "CDS2015";
  }
  return "Backward";
}

// Date's range errors append this letter to the count, so a move of five months reads "5M" there.
char unit_letter(TimeUnit unit) {
  switch (unit) {
    case TimeUnit::Days: return 'D';
    case TimeUnit::Weeks: return 'W';
    case TimeUnit::Months: return 'M';
    case TimeUnit::Years: return 'Y';
  }
  return 'D';
}

namespace {

// A linear search in array order, with name() picked by overload on Enum. A variant absent from
// the array cannot be parsed even though name() can write it. Empty text equals no name and ends
// in the error.
template <typename Enum, std::size_t N>
Enum parse_by_name(std::string_view text, const std::array<Enum, N>& variants,
                   std::string_view what) {
  for (Enum v : variants) {
    if (name(v) == text) return v;
  }
  throw CvError::invalid_value("Invalid " + std::string(what) + ": " + utf8_lossy(text));
}

}  // namespace

// "Monthly" is compared with seven other names before it matches the eighth entry,
// Frequency::Monthly.
Frequency parse_frequency(std::string_view text) {
  return parse_by_name(text, kAllFrequencies, "frequency");
}

BusinessDayConvention parse_business_day_convention(std::string_view text) {
  return parse_by_name(text, kAllBusinessDayConventions, "business day convention");
}

DateGenerationRule parse_date_generation_rule(std::string_view text) {
  return parse_by_name(text, kAllDateGenerationRules, "date generation rule");
}

}  // namespace corvane
