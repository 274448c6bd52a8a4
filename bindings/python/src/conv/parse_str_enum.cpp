#include "conv/parse_str_enum.hpp"

#include "conv/record_conversion.hpp"

namespace corvane {

CorvaneError invalid_text_error(std::string_view what, std::string_view text, const CvError& error) {
  std::string quoted(what);
  quoted.append(" '").append(text).append("'");
  return invalid_record_error(quoted, error);
}

}  // namespace corvane
