// Builds the seventeen enumeration classes; module.cpp registers each at its place in the
// module's class order.
#include "conv/extract_dates.hpp"
#include "enums/enum_traits.hpp"
#include "lib/registration.hpp"

namespace corvane {

// EnumClass::build finds this hook through a requires check and runs it while defining the class.
void SideTraits::add_members(py::class_<EnumValue<SideTraits>>& cls) {
  // The stored position is first translated through the core table, so the sign comes from the
  // core value and not from the variant's number.
  cls.def(
      "sign", [](const EnumValue<SideTraits>& side) { return side_sign(SideTraits::core[side.position]); },
      "sign(self)\n--\n\nCashflow sign: +1 for `LongReceive`, -1 for `PayShort`.");
}

// Both methods read the convention from the core table by position and let that core value do the
// calculation.
void DayCounterTraits::add_members(py::class_<EnumValue<DayCounterTraits>>& cls) {
  using Value = EnumValue<DayCounterTraits>;
  cls.def(
      "day_count",
      [](const Value& v, py::handle start, py::handle end) {
        // Converted in its own statement so that a bad start is reported before a bad end; as two
        // arguments of one call their order would be unspecified.
        const Date first = extract_date(start, "start");
        return core[v.position].day_count(first, extract_date(end, "end"));
      },
      py::arg("start"), py::arg("end"),
      "day_count(self, start, end)\n--\n\nNumber of days between two dates under this convention.");
  cls.def(
      "year_fraction",
      [](const Value& v, py::handle start, py::handle end) {
        // Same fixed order as in day_count: start first, then end.
        const Date first = extract_date(start, "start");
        return core[v.position].year_fraction(first, extract_date(end, "end"));
      },
      py::arg("start"), py::arg("end"),
      "year_fraction(self, start, end)\n--\n\nYear fraction between two dates under this convention.");
}

// Each traits type gives a separate EnumClass with its own object cache, which build fills. Until
// the matching function here has run, asking that class for a variant object raises InternalFault.
// Where the traits have a core table, build first compares its names with the variant names, so a
// misordered table stops registration.
void register_level(py::module_& scope) { EnumClass<LevelTraits>::build(scope); }
void register_side(py::module_& scope) { EnumClass<SideTraits>::build(scope); }
void register_compounding(py::module_& scope) { EnumClass<CompoundingTraits>::build(scope); }
void register_frequency(py::module_& scope) { EnumClass<FrequencyTraits>::build(scope); }
void register_day_counter(py::module_& scope) { EnumClass<DayCounterTraits>::build(scope); }
void register_time_unit(py::module_& scope) { EnumClass<TimeUnitTraits>::build(scope); }
void register_business_day_convention(py::module_& scope) { EnumClass<BusinessDayConventionTraits>::build(scope); }
void register_date_generation_rule(py::module_& scope) { EnumClass<DateGenerationRuleTraits>::build(scope); }
void register_request(py::module_& scope) { EnumClass<RequestTraits>::build(scope); }
void register_volatility_type(py::module_& scope) { EnumClass<VolatilityTypeTraits>::build(scope); }
void register_smile_type(py::module_& scope) { EnumClass<SmileTypeTraits>::build(scope); }
void register_scenario_type(py::module_& scope) { EnumClass<ScenarioTypeTraits>::build(scope); }
void register_option_type(py::module_& scope) { EnumClass<OptionTypeTraits>::build(scope); }
void register_cap_floor_type(py::module_& scope) { EnumClass<CapFloorTypeTraits>::build(scope); }
void register_caplet_floorlet_type(py::module_& scope) { EnumClass<CapletFloorletTypeTraits>::build(scope); }
void register_payment_structure(py::module_& scope) { EnumClass<PaymentStructureTraits>::build(scope); }
void register_swaption_type(py::module_& scope) { EnumClass<SwaptionTypeTraits>::build(scope); }

}  // namespace corvane
