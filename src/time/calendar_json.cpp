/*
 * Wraps the calendar's name in a single JSON string, joint members included.
 */
#include "time/calendar_json.hpp"

#include "utils/json_text.hpp"

namespace corvane {

JsonNode write_json(const Calendar& calendar) { return json_string(calendar.name()); }

}  // namespace corvane
