#include "conv/parse_str_enum.hpp"

namespace corvane {

CorvaneError invalid_text_error(std::string_view what, std::string_view text, std::string_view message) {
  std::string out = "invalid ";
  out.append(what).append(" '").append(text).append("': ").append(message);
  return CorvaneError::new_err(std::move(out));
}

}  // namespace corvane
