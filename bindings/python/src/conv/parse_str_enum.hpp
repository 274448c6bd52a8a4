// parse_str_enum: reads a value from its text form (a period such as "5Y", an interpolator
// name) with the value's own JSON reader, the text standing as a JSON string, so a text
// argument is read exactly as the same text inside a record; a failure reads
// "invalid {what} '{text}': {the reader's message}".
//
//   const Period tenor = parse_str_enum<Period>("5Y", "period");
#pragma once

#include <string>
#include <string_view>

#include "conv/corvane_error.hpp"
#include "utils/cv_error.hpp"
#include "utils/json_text.hpp"
#include "utils/record_reader.hpp"

namespace corvane {

[[nodiscard]] CorvaneError invalid_text_error(std::string_view what, std::string_view text, const CvError& error);

template <class T>
T parse_str_enum(std::string_view text, std::string_view what) {
  try {
    return read_json_value<T>(json_string(std::string(text)));
  } catch (const CvError& e) {
    throw invalid_text_error(what, text, e);
  }
}

}  // namespace corvane
