/*
 * Converts the scenario shock type to its name and reads it back from a record.
 */
#include "quotes/scenario_type.hpp"

#include <array>

#include "utils/record_reader.hpp"

namespace corvane {

std::string_view name(ScenarioType value) {
  switch (value) {
    case ScenarioType::Absolute: return "Absolute";
    case ScenarioType::Relative: return "Relative";
  }
  return "";
}

ScenarioType read_value(RecordReader& r, std::type_identity<ScenarioType>) {
  // Order must match the enum, because the position found is cast straight to ScenarioType.
  static constexpr std::array<std::string_view, 2> names = {"Absolute", "Relative"};
  return static_cast<ScenarioType>(r.read_unit_variant(names));
}

}  // namespace corvane
