// Test fixtures written as nlohmann literals ({{"rate", 1.0}}) turned into the library's
// JSON tree, the form Python dicts and JSON values reach the record reader in. Only tests
// use nlohmann to build values; the library reads and writes through its own tree.
//
//   read_python_value<Scenario>(tree_of({{"target", "SOFR"}, {"shock", 1}}));
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

#include "utils/json_text.hpp"

namespace corvane::testing {

inline JsonNode tree_of(const nlohmann::ordered_json& value) {
  using Type = nlohmann::ordered_json::value_t;
  switch (value.type()) {
    case Type::boolean: return json_bool(value.get<bool>());
    case Type::number_integer: return json_integer(value.get<std::int64_t>());
    case Type::number_unsigned: return json_unsigned(value.get<std::uint64_t>());
    case Type::number_float: return json_number(value.get<double>());
    case Type::string: return json_string(value.get<std::string>());
    case Type::array: {
      JsonNode out = json_array();
      for (const auto& item : value) out.items.push_back(tree_of(item));
      return out;
    }
    case Type::object: {
      JsonNode out = json_object();
      for (const auto& [key, item] : value.items()) add_member(out, key, tree_of(item));
      return out;
    }
    default: return json_null();
  }
}

// The nlohmann value of a written tree, for comparing with a literal.
inline nlohmann::ordered_json nlohmann_of(const JsonNode& node) { return nlohmann::ordered_json::parse(json_dump(node)); }

}  // namespace corvane::testing
