#include "time/calendar_json.hpp"

#include <nlohmann/json.hpp>

namespace corvane {

void to_json(nlohmann::json& j, const Calendar& calendar) { j = calendar.name(); }
void to_json(nlohmann::ordered_json& j, const Calendar& calendar) { j = calendar.name(); }

}  // namespace corvane
