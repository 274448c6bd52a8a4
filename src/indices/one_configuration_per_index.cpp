/*
 * Refuses two configurations of one index that were found unequal, comparing their written JSON to
 * name the members that differ.
 */
#include "indices/one_configuration_per_index.hpp"

#include <string>
#include <string_view>
#include <vector>

#include "utils/cv_error.hpp"
#include "utils/record_difference.hpp"
#include "utils/record_reader.hpp"

namespace corvane {

void require_one_configuration(std::string_view record, std::string_view built, const MarketIndex& index,
                               const JsonNode& earlier, const JsonNode& later) {
  const std::vector<std::string> differing = differing_members(earlier, later);
  if (differing.empty()) return;
  // These views point into the strings of `differing`, which must stay alive and unchanged until
  // the message is built.
  const std::vector<std::string_view> keys(differing.begin(), differing.end());
  throw CvError::invalid_value("duplicate " + std::string(record) + " for '" + index.to_string() + "', differing in " +
                               keys_text(keys) + "; give each " + std::string(built) + " one configuration");
}

}  // namespace corvane
