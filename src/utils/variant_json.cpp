/*
 * Scans the list in order for an exact, case-sensitive match; a repeated name gives its first
 * position.
 */
#include "utils/variant_json.hpp"

#include "utils/json_errors.hpp"

namespace corvane {

std::size_t read_variant_name(std::string_view text, std::span<const std::string_view> names) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == text) return i;
  }
  throw json_unknown_variant(text, names);
}

}  // namespace corvane
