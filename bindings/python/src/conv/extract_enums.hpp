// Argument conversions for the enumeration classes and Currency: an object of the class, or
// a str read by the class's `parse` (so "quarterly", "PAY" and the Request aliases work);
// anything else fails with "invalid <what>: expected a <what> enum or string, got <type>".
// The value handed back is the core value of the same name.
//
//   const DayCounter dc = extract_day_counter(obj);        // DayCounter.Actual360 or "actual360"
//   const std::vector<Request> r = extract_requests(items); // [Request.Value, "npv", ...]
#pragma once

#include <pybind11/pybind11.h>

#include <vector>

#include "enums/currency_spec.hpp"
#include "enums/enum_specs.hpp"

namespace corvane {

inline Side extract_side(pybind11::handle obj) { return EnumClass<SideSpec>::extract_core(obj); }
inline Level extract_level(pybind11::handle obj) { return EnumClass<LevelSpec>::extract_core(obj); }
inline Currency extract_currency(pybind11::handle obj) { return EnumClass<CurrencySpec>::extract_core(obj); }
inline Frequency extract_frequency(pybind11::handle obj) { return EnumClass<FrequencySpec>::extract_core(obj); }
inline TimeUnit extract_time_unit(pybind11::handle obj) { return EnumClass<TimeUnitSpec>::extract_core(obj); }
inline Compounding extract_compounding(pybind11::handle obj) {
  return EnumClass<CompoundingSpec>::extract_core(obj);
}
inline DayCounter extract_day_counter(pybind11::handle obj) { return EnumClass<DayCounterSpec>::extract_core(obj); }
inline ScenarioType extract_scenario_type(pybind11::handle obj) {
  return EnumClass<ScenarioTypeSpec>::extract_core(obj);
}
inline VolatilityType extract_volatility_type(pybind11::handle obj) {
  return EnumClass<VolatilityTypeSpec>::extract_core(obj);
}
inline SmileType extract_smile_type(pybind11::handle obj) { return EnumClass<SmileTypeSpec>::extract_core(obj); }
inline DateGenerationRule extract_date_generation_rule(pybind11::handle obj) {
  return EnumClass<DateGenerationRuleSpec>::extract_core(obj);
}
inline BusinessDayConvention extract_business_day_convention(pybind11::handle obj) {
  return EnumClass<BusinessDayConventionSpec>::extract_core(obj);
}

// The items of a requests argument, in order, duplicates kept; the first item that is
// neither a Request nor a name `Request.parse` reads ends the conversion with its error.
inline std::vector<Request> extract_requests(const std::vector<pybind11::object>& items) {
  std::vector<Request> requests;
  requests.reserve(items.size());
  for (const pybind11::object& item : items) requests.push_back(EnumClass<RequestSpec>::extract_core(item));
  return requests;
}

}  // namespace corvane
