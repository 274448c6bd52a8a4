#include "indices/one_configuration_per_index.hpp"

#include <string>

#include "utils/cv_error.hpp"
#include "utils/record_difference.hpp"

namespace corvane {
namespace {

// "`a`", "`a` and `b`", "`a`, `b` and `c`", as the record reader names a field.
std::string field_names(const std::vector<std::string>& keys) {
  std::string text;
  for (std::size_t k = 0; k < keys.size(); ++k) {
    if (k > 0) text += k + 1 == keys.size() ? " and " : ", ";
    text += "`" + keys[k] + "`";
  }
  return text;
}

}  // namespace

void require_one_configuration(std::string_view record, std::string_view built, const MarketIndex& index,
                               const JsonNode& earlier, const JsonNode& later) {
  const std::vector<std::string> differing = differing_members(earlier, later);
  if (differing.empty()) return;
  throw CvError::invalid_value("duplicate " + std::string(record) + " for '" + index.to_string() + "', differing in " +
                               field_names(differing) + "; give each " + std::string(built) + " one configuration");
}

}  // namespace corvane
