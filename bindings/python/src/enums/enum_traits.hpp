// The seventeen enumeration classes of the module: for each, its Python name, docstrings
// and variant names in Python order. The variant position is what `int()` returns and what
// the hash is taken over; translation to the core enumerations goes through the `core`
// tables, written out by name (checked against the core's names when a class is built),
// never by position, because several core orders differ.
//
//   py::object q = EnumClass<FrequencyTraits>::object(5);  // Frequency.Quarterly
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "enums/enum_class.hpp"
#include "results/request.hpp"
#include "instruments/option_type.hpp"
#include "instruments/side.hpp"
#include "instruments/cashflows/payment_structure.hpp"
#include "instruments/rates/cap_floor.hpp"
#include "quotes/level.hpp"
#include "quotes/scenario_type.hpp"
#include "rate_conventions/compounding.hpp"
#include "time/conventions.hpp"
#include "time/day_counter.hpp"
#include "volatility_indexing/smile_type.hpp"
#include "volatility_indexing/volatility_type.hpp"

namespace corvane {

using Names = std::string_view;

// Gives DayCounter the free-function form of a variant name lookup by forwarding to its name()
// member. The spelling returned must match the entry in DayCounterTraits::variants exactly,
// because the two are compared when the class is built.
inline std::string_view core_variant_name(DayCounter day_counter) { return day_counter.name(); }

// A traits struct holds no state: it is passed as a type to EnumClass and EnumValue, which read
// its static tables. In each struct that has a core table, core[i] must be the counterpart of
// variants[i].
struct LevelTraits {
  static constexpr const char* name = "Level";
  static constexpr const char* what = "quote level";
  static constexpr const char* doc = "Market quote level used for construction and calibration.";
  static constexpr const char* parse_doc = "Parses a quote level from its name (case-insensitive).";
  // The order is part of the Python interface: Mid is 0, Bid is 1 and Ask is 2. Moving an entry
  // changes both its int() and its hash, so a new variant belongs at the end. The stated size must
  // grow with it: too many names fail to compile, but too few leave empty names at the tail.
  static constexpr std::array<Names, 3> variants{"Mid", "Bid", "Ask"};
  // The table takes its type and contents from the core, while variants states its own size of 3.
  // A level added to the core therefore needs a matching name added above by hand.
  static constexpr auto core = kAllLevels;
};

// Besides its two full names, Side accepts four short spellings and words its own error for an
// unknown one.
struct SideTraits {
  static constexpr const char* name = "Side";
  static constexpr const char* what = "side";
  static constexpr const char* doc = "Direction of a trade's cashflows.";
  static constexpr const char* parse_doc =
      "Parses a side: Long, Receive or LongReceive for `LongReceive`;\n"
      "Pay, Short or PayShort for `PayShort` (case-insensitive).";
  // LongReceive is 0 and PayShort is 1 in Python; the indices in aliases refer to these positions,
  // so reordering the names means renumbering the aliases too.
  static constexpr std::array<Names, 2> variants{"LongReceive", "PayShort"};
  static constexpr std::array<Side, 2> core{Side::LongReceive, Side::PayShort};  // the core lists PayShort first
  // Each alias gives a spelling, a position in variants and whether case is ignored. "SHORT"
  // matches {"short", 1, true}, and position 1 is PayShort. Two aliases may share a position, as
  // long and receive do.
  static constexpr std::array<EnumAlias, 4> aliases{{
      {"long", 0, true}, {"receive", 0, true}, {"pay", 1, true}, {"short", 1, true}}};
  // Builds the message for text that matches no name or alias. Input "up" gives: invalid Side 'up'
  // (expected 'LongReceive' or 'PayShort'). The short spellings are accepted but not listed, and
  // the text is quoted as it was given.
  static std::string unknown_name(const std::string& text) {
    return "invalid Side '" + text + "' (expected 'LongReceive' or 'PayShort')";
  }
  // Receives the pybind11 class itself, so members that only Side has can be attached beside the
  // shared ones. DayCounterTraits declares the same hook; the other traits do without it.
  static void add_members(py::class_<EnumValue<SideTraits>>& cls);
};

struct CompoundingTraits {
  static constexpr const char* name = "Compounding";
  static constexpr const char* what = "compounding";
  static constexpr const char* doc = "Interest compounding convention.";
  static constexpr const char* parse_doc = "Parses a compounding convention from its name.";
  // SimpleThenCompounded (3) and CompoundedThenSimple (4) differ only in word order, so a swap is
  // easy to miss by eye. It would exchange their int() values.
  static constexpr std::array<Names, 5> variants{"Simple", "Compounded", "Continuous", "SimpleThenCompounded",
                                                 "CompoundedThenSimple"};
  static constexpr auto core = kAllCompoundings;
};

struct FrequencyTraits {
  static constexpr const char* name = "Frequency";
  static constexpr const char* what = "frequency";
  static constexpr const char* doc = "Payment / coupon frequency.";
  static constexpr const char* parse_doc = "Parses a frequency from its name.";
  // Positions count across the rows, not down the columns: the first row holds 0 to 6 and the
  // second 7 to 12. Quarterly is therefore 5, Monthly is 7 and OtherFrequency is 12. int() is this
  // position and not a number of payments per year.
  static constexpr std::array<Names, 13> variants{
      "NoFrequency", "Once",           "Annual",   "Semiannual", "EveryFourthMonth", "Quarterly",     "Bimonthly",
      "Monthly",     "EveryFourthWeek", "Biweekly", "Weekly",     "Daily",            "OtherFrequency"};
  static constexpr auto core = kAllFrequencies;  // the same names in the same order
};

struct DayCounterTraits {
  static constexpr const char* name = "DayCounter";
  static constexpr const char* what = "day counter";
  static constexpr const char* doc = "Day count convention.";
  static constexpr const char* parse_doc = "Parses a day counter from its name.";
  // Thirty360 (2) and Thirty360US (3) are separate variants with separate positions, so they do
  // not compare as spellings of one convention.
  static constexpr std::array<Names, 6> variants{"Actual360",   "Actual365",    "Thirty360",
                                                 "Thirty360US", "ActualActual", "Business252"};
  // Written out entry by entry, so the Python order stays fixed whatever order the core uses.
  // Translating DayCounter::Business252 finds it at index 5, which is also the position of its
  // name.
  static constexpr std::array<DayCounter, 6> core{DayCounter::Actual360,   DayCounter::Actual365,
                                                  DayCounter::Thirty360,   DayCounter::Thirty360US,
                                                  DayCounter::ActualActual, DayCounter::Business252};
  static void add_members(py::class_<EnumValue<DayCounterTraits>>& cls);
};

struct TimeUnitTraits {
  static constexpr const char* name = "TimeUnit";
  static constexpr const char* what = "time unit";
  static constexpr const char* doc = "Calendar time unit.";
  static constexpr const char* parse_doc = "Parses a time unit from its name.";
  // The units run from shortest to longest, Days at 0 to Years at 3. The number is only a position
  // and carries no length: int() of Months is 2.
  static constexpr std::array<Names, 4> variants{"Days", "Weeks", "Months", "Years"};
  static constexpr auto core = kAllTimeUnits;
};

struct BusinessDayConventionTraits {
  static constexpr const char* name = "BusinessDayConvention";
  static constexpr const char* what = "business day convention";
  static constexpr const char* doc = "Business day adjustment convention.";
  static constexpr const char* parse_doc = "Parses a convention from its name.";
  // HalfMonthModifiedFollowing sits at 2, which puts Preceding at 3, ModifiedPreceding at 4,
  // Unadjusted at 5 and Nearest at 6. A number taken from the core enumeration must not be used as
  // a Python position here; go through the core table.
  static constexpr std::array<Names, 7> variants{"Following",         "ModifiedFollowing", "HalfMonthModifiedFollowing",
                                                 "Preceding",         "ModifiedPreceding", "Unadjusted",
                                                 "Nearest"};
  // The core lists HalfMonthModifiedFollowing after Unadjusted.
  static constexpr std::array<BusinessDayConvention, 7> core{
      BusinessDayConvention::Following,         BusinessDayConvention::ModifiedFollowing,
      BusinessDayConvention::HalfMonthModifiedFollowing, BusinessDayConvention::Preceding,
      BusinessDayConvention::ModifiedPreceding, BusinessDayConvention::Unadjusted,
      BusinessDayConvention::Nearest};
};

struct DateGenerationRuleTraits {
  static constexpr const char* name = "DateGenerationRule";
  static constexpr const char* what = "date generation rule";
  static constexpr const char* doc = "Schedule date-generation rule.";
  static constexpr const char* parse_doc = "";
  // Zero is position 2 here, while PaymentStructure has a Zero at position 3. Names need to be
  // unique only within one class, so a bare name or number means nothing without the class it came
  // from. The last three entries, OldCDS, CDS and CDS2015, are positions 7, 8 and 9.
  static constexpr std::array<Names, 10> variants{"Backward",     "Forward", "Zero",   "ThirdWednesday",
                                                  "ThirdWednesdayInclusive", "Twentieth", "TwentiethIMM",
                                                  "OldCDS",       "CDS",     "CDS2015"};
  static constexpr auto core = kAllDateGenerationRules;
};

struct RequestTraits {
  static constexpr const char* name = "Request";
  static constexpr const char* what = "request";
  static constexpr const char* doc = "Evaluation request.";
  static constexpr const char* parse_doc = "Parses a request from its name.";
  // Sensitivities is 3, ZSpread is 4 and OAS is 5. The alias table below indexes into this order,
  // so inserting a request anywhere but at the end would silently make later aliases point at the
  // wrong one.
  static constexpr std::array<Names, 8> variants{"Value", "YieldToMaturity", "ModifiedDuration", "Sensitivities",
                                                 "ZSpread", "OAS",            "Cashflows",        "FairRate"};
  // The core lists ZSpread and OAS before Sensitivities.
  static constexpr std::array<Request, 8> core{Request::Value,         Request::YieldToMaturity,
                                               Request::ModifiedDuration, Request::Sensitivities,
                                               Request::ZSpread,       Request::OAS,
                                               Request::Cashflows,     Request::FairRate};
  // The snake-case spellings used by scripts and configuration files; exact case only.
  static constexpr std::array<EnumAlias, 5> aliases{{{"npv", 0, false},
                                                     {"ytm", 1, false},
                                                     {"modified_duration", 2, false},
                                                     {"z_spread", 4, false},
                                                     {"fair_rate", 7, false}}};
};

struct VolatilityTypeTraits {
  static constexpr const char* name = "VolatilityType";
  static constexpr const char* what = "volatility type";
  static constexpr const char* doc = "Quotation convention of a volatility.";
  static constexpr const char* parse_doc = "Parses a volatility type from its name.";
  // The order matches kAllVolatilityTypes entry for entry: Black is 0 and Normal is 1.
  static constexpr std::array<Names, 2> variants{"Black", "Normal"};
  static constexpr auto core = kAllVolatilityTypes;
};

struct SmileTypeTraits {
  static constexpr const char* name = "SmileType";
  static constexpr const char* what = "smile type";
  static constexpr const char* doc = "Smile axis of a volatility surface or cube.";
  static constexpr const char* parse_doc = "Parses a smile type from its name.";
  // Three axes at positions 0 to 2. A core smile type added to kAllSmileTypes has no Python name
  // until it is added here too.
  static constexpr std::array<Names, 3> variants{"Strike", "Delta", "LogMoneyness"};
  static constexpr auto core = kAllSmileTypes;
};

struct ScenarioTypeTraits {
  static constexpr const char* name = "ScenarioType";
  static constexpr const char* what = "scenario type";
  static constexpr const char* doc = "How a scenario shock is applied to a quote value.";
  static constexpr const char* parse_doc = "Parses a scenario type from its name.";
  // Absolute is 0 and Relative is 1. The value says only how a shock is applied; the size of the
  // shock is not part of it.
  static constexpr std::array<Names, 2> variants{"Absolute", "Relative"};
  static constexpr auto core = kAllScenarioTypes;
};

struct OptionTypeTraits {
  static constexpr const char* name = "OptionType";
  static constexpr const char* what = "option type";
  static constexpr const char* doc = "European option payoff direction (equity and FX options).";
  static constexpr const char* parse_doc = "Parses an option type from its name.";
  static constexpr std::array<Names, 2> variants{"Call", "Put"};
  // Call, Cap and Caplet are each position 0 of their own class, yet their core tables hold three
  // different types. The compiler thus rejects a table filled with another family's values, even
  // though the Python numbers agree.
  static constexpr std::array<OptionType, 2> core{OptionType::Call, OptionType::Put};
};

struct CapFloorTypeTraits {
  static constexpr const char* name = "CapFloorType";
  static constexpr const char* what = "cap/floor type";
  static constexpr const char* doc = "Cap or floor direction.";
  static constexpr const char* parse_doc = "Parses a cap/floor type from its name.";
  static constexpr std::array<Names, 2> variants{"Cap", "Floor"};
  // Holds CapFloorType values, not the CapletFloorletType ones of the next struct: Cap at 0 and
  // Floor at 1.
  static constexpr std::array<CapFloorType, 2> core{CapFloorType::Cap, CapFloorType::Floor};
};

struct CapletFloorletTypeTraits {
  static constexpr const char* name = "CapletFloorletType";
  static constexpr const char* what = "caplet/floorlet type";
  static constexpr const char* doc = "Caplet or floorlet payoff direction.";
  static constexpr const char* parse_doc = "Parses a caplet/floorlet type from its name.";
  static constexpr std::array<Names, 2> variants{"Caplet", "Floorlet"};
  // Spelled out by name, so Floorlet stays at position 1 in Python even if the core enumeration is
  // reordered.
  static constexpr std::array<CapletFloorletType, 2> core{CapletFloorletType::Caplet, CapletFloorletType::Floorlet};
};

struct PaymentStructureTraits {
  static constexpr const char* name = "PaymentStructure";
  static constexpr const char* what = "payment structure";
  static constexpr const char* doc = "Amortization structure of a leg.";
  static constexpr const char* parse_doc = "Parses a payment structure from its name.";
  // Other is an ordinary variant at position 4, not a fallback for text that fails to parse. A
  // structure added after it would take position 5 and leave the existing numbers alone.
  static constexpr std::array<Names, 5> variants{"Bullet", "EqualPayments", "EqualRedemptions", "Zero", "Other"};
  static constexpr auto core = kAllPaymentStructures;
};

// Has no core table, unlike the other sixteen traits, so nothing here pairs Payer or Receiver with
// a core value. Code that needs a core table cannot be used with this class; the names alone fix
// Payer as 0 and Receiver as 1.
struct SwaptionTypeTraits {
  static constexpr const char* name = "SwaptionType";
  static constexpr const char* what = "swaption type";
  static constexpr const char* doc = "Payer or receiver European swaption.";
  static constexpr const char* parse_doc = "";
  static constexpr std::array<Names, 2> variants{"Payer", "Receiver"};
};

}  // namespace corvane
