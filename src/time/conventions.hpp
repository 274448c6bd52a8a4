// The closed enumerations that carry market conventions by name: time units, weekdays,
// payment frequencies, business-day conventions and date-generation rules. Their names
// are part of the library's external vocabulary (quote identifiers, JSON, Python).
//
//   Frequency f = parse_frequency("Quarterly");  // name(f) == "Quarterly", value 4
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <type_traits>

namespace corvane {

class RecordReader;

enum class TimeUnit : std::uint8_t { Days = 0, Weeks = 1, Months = 2, Years = 3 };

// Numbered from Sunday = 1, the numbering the holiday rules and nth-weekday use.
enum class Weekday : std::uint8_t {
  Sunday = 1,
  Monday = 2,
  Tuesday = 3,
  Wednesday = 4,
  Thursday = 5,
  Friday = 6,
  Saturday = 7,
};

// The value is the number of periods per year.
enum class Frequency : std::int16_t {
  NoFrequency = -1,
  Once = 0,
  Annual = 1,
  Semiannual = 2,
  EveryFourthMonth = 3,
  Quarterly = 4,
  Bimonthly = 6,
  Monthly = 12,
  EveryFourthWeek = 13,
  Biweekly = 26,
  Weekly = 52,
  Daily = 365,
  OtherFrequency = 999,
};

enum class BusinessDayConvention : std::uint8_t {
  Following = 0,
  ModifiedFollowing = 1,
  Preceding = 2,
  ModifiedPreceding = 3,
  Unadjusted = 4,
  HalfMonthModifiedFollowing = 5,
  Nearest = 6,
};

enum class DateGenerationRule : std::uint8_t {
  Backward = 0,
  Forward = 1,
  Zero = 2,
  ThirdWednesday = 3,
  ThirdWednesdayInclusive = 4,
  Twentieth = 5,
  TwentiethIMM = 6,
  OldCDS = 7,
  CDS = 8,
  CDS2015 = 9,
};

// Every variant in declaration order (the order names are listed in messages).
inline constexpr std::array<TimeUnit, 4> kAllTimeUnits = {TimeUnit::Days, TimeUnit::Weeks,
                                                          TimeUnit::Months, TimeUnit::Years};
inline constexpr std::array<Weekday, 7> kAllWeekdays = {
    Weekday::Sunday,   Weekday::Monday, Weekday::Tuesday, Weekday::Wednesday,
    Weekday::Thursday, Weekday::Friday, Weekday::Saturday};
inline constexpr std::array<Frequency, 13> kAllFrequencies = {
    Frequency::NoFrequency, Frequency::Once,           Frequency::Annual,
    Frequency::Semiannual,  Frequency::EveryFourthMonth, Frequency::Quarterly,
    Frequency::Bimonthly,   Frequency::Monthly,        Frequency::EveryFourthWeek,
    Frequency::Biweekly,    Frequency::Weekly,         Frequency::Daily,
    Frequency::OtherFrequency};
inline constexpr std::array<BusinessDayConvention, 7> kAllBusinessDayConventions = {
    BusinessDayConvention::Following,
    BusinessDayConvention::ModifiedFollowing,
    BusinessDayConvention::Preceding,
    BusinessDayConvention::ModifiedPreceding,
    BusinessDayConvention::Unadjusted,
    BusinessDayConvention::HalfMonthModifiedFollowing,
    BusinessDayConvention::Nearest};
inline constexpr std::array<DateGenerationRule, 10> kAllDateGenerationRules = {
    DateGenerationRule::Backward,       DateGenerationRule::Forward,
    DateGenerationRule::Zero,           DateGenerationRule::ThirdWednesday,
    DateGenerationRule::ThirdWednesdayInclusive, DateGenerationRule::Twentieth,
    DateGenerationRule::TwentiethIMM,   DateGenerationRule::OldCDS,
    DateGenerationRule::CDS,            DateGenerationRule::CDS2015};

// Variant names ("Days", "Sunday", "Quarterly", "ModifiedFollowing", "CDS2015").
std::string_view name(TimeUnit unit);
std::string_view name(Weekday weekday);
std::string_view name(Frequency frequency);
std::string_view name(BusinessDayConvention convention);
std::string_view name(DateGenerationRule rule);

// The one-letter unit of the period text form: 'D', 'W', 'M' or 'Y'.
char unit_letter(TimeUnit unit);

// Periods per year: the frequency's value.
constexpr int periods_per_year(Frequency frequency) { return static_cast<int>(frequency); }

// The whole text must equal a variant name (case-sensitive, no trimming); otherwise
// CvError::InvalidValue "Invalid frequency: {text}" (resp. business day convention,
// date generation rule).
Frequency parse_frequency(std::string_view text);
BusinessDayConvention parse_business_day_convention(std::string_view text);
DateGenerationRule parse_date_generation_rule(std::string_view text);

// The record reader's hook: a frequency is its variant name, or a one-key map naming it.
Frequency read_value(RecordReader& reader, std::type_identity<Frequency>);

}  // namespace corvane
