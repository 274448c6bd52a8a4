// ScenarioType: how a scenario shock acts on a quote value: added to it (Absolute) or
// applied as a proportion of it (Relative).
//
//   ScenarioType type = ScenarioType::Relative;  // name(type) == "Relative"
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <type_traits>

namespace corvane {

class RecordReader;

enum class ScenarioType : std::uint8_t {
  Absolute,
  Relative,
};

inline constexpr std::array<ScenarioType, 2> kAllScenarioTypes = {
    ScenarioType::Absolute, ScenarioType::Relative};

// The variant name, also its text form.
std::string_view name(ScenarioType value);

// Record reader hook: the exact variant name ("unknown variant `x`, expected `Absolute` or `Relative`").
ScenarioType read_value(RecordReader& r, std::type_identity<ScenarioType>);

}  // namespace corvane
