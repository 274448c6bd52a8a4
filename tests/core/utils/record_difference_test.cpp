/*
 * Parses pairs of JSON texts and checks which top-level keys differing_members reports for them. A
 * difference inside a nested record or list shows up as the outer key alone.
 */
#include "utils/record_difference.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "utils/json_text.hpp"

namespace corvane {
namespace record_difference_test {

// Keys of the first record come first in its order, then those found in the second alone: a, c
// against a, b gives c, then b. The order of the keys themselves is no difference.
TEST(RecordDifference, NamesTheKeysWhoseValuesDifferInTheFirstRecordsOrder) {
  const struct {
    const char* name;
    const char* first;
    const char* second;
    std::vector<std::string> differing;
  } cases[] = {
      {"equal", R"({"a": 1, "b": [1, 2]})", R"({"a": 1, "b": [1, 2]})", {}},
      {"one value", R"({"a": 1, "b": "x"})", R"({"a": 1, "b": "y"})", {"b"}},
      {"a list in another order", R"({"a": [1, 2], "b": 1})", R"({"a": [2, 1], "b": 1})", {"a"}},
      {"a nested record", R"({"a": {"c": 1}, "b": 2})", R"({"a": {"c": 2}, "b": 3})", {"a", "b"}},
      {"keys in another order", R"({"a": 1, "b": 2})", R"({"b": 2, "a": 1})", {}},
      {"a key one lacks", R"({"a": 1, "c": 3})", R"({"a": 1, "b": 2})", {"c", "b"}},
      {"a number and its text", R"({"a": 1})", R"({"a": "1"})", {"a"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(differing_members(parse_json_text(c.first), parse_json_text(c.second)), c.differing);
  }
}

}  // namespace record_difference_test
}  // namespace corvane
