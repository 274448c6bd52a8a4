// The messages of corvane's JSON readers: one wording for every record and enumeration
// reader ("unknown variant `X`, expected one of `A`, `B`", "invalid type: integer `5`,
// expected string or map", "missing field `x`"), each a Deserialization CvError.
//
//   throw json_invalid_value("floating point `NaN`", "a finite number");
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "utils/cv_error.hpp"
#include "utils/number_text.hpp"  // json_float_text, how these messages print a number

namespace corvane {

// "invalid type: {unexpected}, expected {expected}"
CvError json_invalid_type_text(std::string_view unexpected, std::string_view expected);
// "invalid value: {unexpected}, expected {expected}"
CvError json_invalid_value(std::string_view unexpected, std::string_view expected);
// "invalid length {length}, expected {expected}"
CvError json_invalid_length(std::size_t length, std::string_view expected);
// "unknown variant `{name}`, expected one of `A`, `B`, ..." (or "`A` or `B`", or "`A`").
CvError json_unknown_variant(std::string_view name, std::span<const std::string_view> accepted);
// "missing field `{name}`"
CvError json_missing_field(std::string_view name);

}  // namespace corvane
