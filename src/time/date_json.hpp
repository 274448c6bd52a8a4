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

#include <cstddef>
#include <span>
#include <string_view>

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

// The variant index of an enumeration written by name (its name, or a one-key object
// naming it with a null value) among `names`; other shapes and unknown names are
// CvError::Deserialization.
template <typename Json>
std::size_t read_unit_variant_json(const Json& j, std::span<const std::string_view> names);

void to_json(nlohmann::json& j, BusinessDayConvention convention);
void to_json(nlohmann::ordered_json& j, BusinessDayConvention convention);
void to_json(nlohmann::json& j, DateGenerationRule rule);
void to_json(nlohmann::ordered_json& j, DateGenerationRule rule);

}  // namespace corvane
