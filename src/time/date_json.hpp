// JSON forms of dates, periods and the convention enumerations. Dates are "%Y-%m-%d"
// strings and periods their text form; frequencies are their variant name, read from that
// name or from an object with one key naming it. Business-day conventions and
// date-generation rules are written by name only. A value of the wrong shape or text is
// CvError::Deserialization whose message says what was found and what was expected, or
// carries the text of the date or period parse error.
//
//   json_dump(write_json(Date(2024, 3, 15)));  // "\"2024-03-15\""
//   auto dates = read_json_text<std::vector<Date>>(R"(["2024-03-15"])");
#pragma once

#include <string_view>
#include <type_traits>

#include "time/conventions.hpp"
#include "time/date.hpp"
#include "time/period.hpp"

namespace corvane {

class RecordReader;
struct JsonNode;

JsonNode write_json(const Date& date);
JsonNode write_json(const Period& period);
JsonNode write_json(Frequency frequency);
JsonNode write_json(BusinessDayConvention convention);
JsonNode write_json(DateGenerationRule rule);

// The record reader's hooks for a date, as a value ("invalid type: integer `5`, expected a
// formatted date string", or the parse error's text, led inside a record by the field's key
// path: "field `reference_date`: ...") and as a map key.
Date read_value(RecordReader& reader, std::type_identity<Date>);
Date read_key_value(std::string_view key, std::type_identity<Date>);

}  // namespace corvane
