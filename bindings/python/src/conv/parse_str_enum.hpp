// parse_str_enum: reads a value from its text form (a period such as "5Y", an
// interpolator name) with the value's own parser, and reports a failure in one shape:
// "invalid {what} '{text}': {the parser's message}".
//
//   const Period tenor = parse_str_enum("5Y", "period", &Period::parse);
#pragma once

#include <string>
#include <string_view>

#include "conv/corvane_error.hpp"
#include "utils/cv_error.hpp"

namespace corvane {

[[nodiscard]] CorvaneError invalid_text_error(std::string_view what, std::string_view text, std::string_view message);

// `parse` takes the text and returns the value or throws CvError.
template <class Parse>
auto parse_str_enum(std::string_view text, std::string_view what, Parse parse) -> decltype(parse(text)) {
  try {
    return parse(text);
  } catch (const CvError& e) {
    throw invalid_text_error(what, text, e.text());
  }
}

}  // namespace corvane
