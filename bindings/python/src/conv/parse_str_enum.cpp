#include "conv/parse_str_enum.hpp"

#include "conv/extract_dates.hpp"
#include "conv/record_conversion.hpp"
#include "time/date_json.hpp"

namespace corvane {

CorvaneError invalid_text_error(std::string_view what, std::string_view text, const CvError& error) {
  std::string quoted(what);
  quoted.append(" '").append(text).append("'");
  return invalid_record_error(quoted, error);
}

// Here rather than beside the other date conversions: it is the one that needs the JSON
// readers, which keeps them out of the date conversions' unit.
Period parse_period_text(std::string_view text) { return parse_str_enum<Period>(text, "period"); }

}  // namespace corvane
