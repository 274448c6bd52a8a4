// The enumeration argument conversions: an object of the Python enumeration class, or a str
// read by the class's `parse` (case-insensitive, with its aliases), mapped onto the core
// value of the same name. Anything else is "invalid {what}: expected a {what} enum or
// string, got {type}"; a str that does not parse is the class's own parse error.
//
//   const Side side = extract_side(obj);  // Side.PayShort, "PayShort" or "pay"
#pragma once

#include <pybind11/pytypes.h>

#include "enums/currency_traits.hpp"
#include "enums/enum_traits.hpp"

namespace corvane {

inline Side extract_side(pybind11::handle obj) { return EnumClass<SideTraits>::extract_core(obj); }
inline Level extract_level(pybind11::handle obj) { return EnumClass<LevelTraits>::extract_core(obj); }
inline Currency extract_currency(pybind11::handle obj) { return EnumClass<CurrencyTraits>::extract_core(obj); }
inline Frequency extract_frequency(pybind11::handle obj) { return EnumClass<FrequencyTraits>::extract_core(obj); }
inline TimeUnit extract_time_unit(pybind11::handle obj) { return EnumClass<TimeUnitTraits>::extract_core(obj); }
inline Compounding extract_compounding(pybind11::handle obj) { return EnumClass<CompoundingTraits>::extract_core(obj); }
inline DayCounter extract_day_counter(pybind11::handle obj) { return EnumClass<DayCounterTraits>::extract_core(obj); }
inline OptionType extract_option_type(pybind11::handle obj) { return EnumClass<OptionTypeTraits>::extract_core(obj); }
inline PaymentStructure extract_payment_structure(pybind11::handle obj) {
  return EnumClass<PaymentStructureTraits>::extract_core(obj);
}
inline CapFloorType extract_cap_floor_type(pybind11::handle obj) {
  return EnumClass<CapFloorTypeTraits>::extract_core(obj);
}
inline CapletFloorletType extract_caplet_floorlet_type(pybind11::handle obj) {
  return EnumClass<CapletFloorletTypeTraits>::extract_core(obj);
}
inline ScenarioType extract_scenario_type(pybind11::handle obj) {
  return EnumClass<ScenarioTypeTraits>::extract_core(obj);
}
inline DateGenerationRule extract_date_generation_rule(pybind11::handle obj) {
  return EnumClass<DateGenerationRuleTraits>::extract_core(obj);
}
inline BusinessDayConvention extract_business_day_convention(pybind11::handle obj) {
  return EnumClass<BusinessDayConventionTraits>::extract_core(obj);
}

}  // namespace corvane
