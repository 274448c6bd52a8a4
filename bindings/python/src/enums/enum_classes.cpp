// Builds the seventeen enumeration classes and announces them at their places in the
// module's class order.
#include "conv/extract_dates.hpp"
#include "enums/enum_traits.hpp"
#include "lib/class_registry.hpp"

namespace corvane {

void SideTraits::add_members(py::class_<EnumValue<SideTraits>>& cls) {
  cls.def(
      "sign", [](const EnumValue<SideTraits>& side) { return side.position == 0 ? 1.0 : -1.0; },
      "sign($self)\n--\n\nCashflow sign: +1 for `LongReceive`, -1 for `PayShort`.");
}

void DayCounterTraits::add_members(py::class_<EnumValue<DayCounterTraits>>& cls) {
  using Value = EnumValue<DayCounterTraits>;
  cls.def(
      "day_count",
      [](const Value& v, py::handle start, py::handle end) {
        const Date first = extract_date(start);
        return core[v.position].day_count(first, extract_date(end));
      },
      py::arg("start"), py::arg("end"),
      "day_count($self, start, end)\n--\n\nNumber of days between two dates under this convention.");
  cls.def(
      "year_fraction",
      [](const Value& v, py::handle start, py::handle end) {
        const Date first = extract_date(start);
        return core[v.position].year_fraction(first, extract_date(end));
      },
      py::arg("start"), py::arg("end"),
      "year_fraction($self, start, end)\n--\n\nYear fraction between two dates under this convention.");
}

namespace {

template <class Traits>
void build_enum_class(py::module_& scope) {
  EnumClass<Traits>::build(scope);
}

const ClassRegistration level_registration{"Level", &build_enum_class<LevelTraits>};
const ClassRegistration side_registration{"Side", &build_enum_class<SideTraits>};
const ClassRegistration compounding_registration{"Compounding", &build_enum_class<CompoundingTraits>};
const ClassRegistration frequency_registration{"Frequency", &build_enum_class<FrequencyTraits>};
const ClassRegistration day_counter_registration{"DayCounter", &build_enum_class<DayCounterTraits>};
const ClassRegistration time_unit_registration{"TimeUnit", &build_enum_class<TimeUnitTraits>};
const ClassRegistration convention_registration{"BusinessDayConvention",
                                                &build_enum_class<BusinessDayConventionTraits>};
const ClassRegistration rule_registration{"DateGenerationRule", &build_enum_class<DateGenerationRuleTraits>};
const ClassRegistration request_registration{"Request", &build_enum_class<RequestTraits>};
const ClassRegistration volatility_type_registration{"VolatilityType", &build_enum_class<VolatilityTypeTraits>};
const ClassRegistration smile_type_registration{"SmileType", &build_enum_class<SmileTypeTraits>};
const ClassRegistration scenario_type_registration{"ScenarioType", &build_enum_class<ScenarioTypeTraits>};
const ClassRegistration option_type_registration{"OptionType", &build_enum_class<OptionTypeTraits>};
const ClassRegistration cap_floor_type_registration{"CapFloorType", &build_enum_class<CapFloorTypeTraits>};
const ClassRegistration caplet_floorlet_type_registration{"CapletFloorletType",
                                                          &build_enum_class<CapletFloorletTypeTraits>};
const ClassRegistration payment_structure_registration{"PaymentStructure", &build_enum_class<PaymentStructureTraits>};
const ClassRegistration swaption_type_registration{"SwaptionType", &build_enum_class<SwaptionTypeTraits>};

}  // namespace
}  // namespace corvane
