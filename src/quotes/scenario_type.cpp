#include "quotes/scenario_type.hpp"

namespace corvane {

std::string_view name(ScenarioType value) {
  switch (value) {
    case ScenarioType::Absolute: return "Absolute";
    case ScenarioType::Relative: return "Relative";
  }
  return "";
}

}  // namespace corvane
