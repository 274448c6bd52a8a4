// JSON forms of dates, periods and the convention enumerations, found by nlohmann's
// conversions (j.get<Date>(), json(period)). Dates are "%Y-%m-%d" strings and periods
// their text form; frequencies are their variant name, read from that name or from an
// object with one key naming it. Business-day conventions and date-generation rules are
// written by name only. A value of the wrong shape or text is CvError::Deserialization
// whose message says what was found and what was expected, or carries the text of the
// date or period parse error.
//
//   nlohmann::json j = Date(2024, 3, 15);  // "2024-03-15"
#pragma once

#include <nlohmann/json_fwd.hpp>

#include "time/conventions.hpp"
#include "time/date.hpp"
#include "time/period.hpp"

namespace corvane {

void to_json(nlohmann::json& j, const Date& date);
void to_json(nlohmann::ordered_json& j, const Date& date);
void from_json(const nlohmann::json& j, Date& date);
void from_json(const nlohmann::ordered_json& j, Date& date);

void to_json(nlohmann::json& j, const Period& period);
void to_json(nlohmann::ordered_json& j, const Period& period);
void from_json(const nlohmann::json& j, Period& period);
void from_json(const nlohmann::ordered_json& j, Period& period);

void to_json(nlohmann::json& j, Frequency frequency);
void to_json(nlohmann::ordered_json& j, Frequency frequency);
void from_json(const nlohmann::json& j, Frequency& frequency);
void from_json(const nlohmann::ordered_json& j, Frequency& frequency);

void to_json(nlohmann::json& j, BusinessDayConvention convention);
void to_json(nlohmann::ordered_json& j, BusinessDayConvention convention);
void to_json(nlohmann::json& j, DateGenerationRule rule);
void to_json(nlohmann::ordered_json& j, DateGenerationRule rule);

}  // namespace corvane
