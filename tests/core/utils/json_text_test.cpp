/*
 * Checks that JSON values are written in a fixed layout, read back unchanged, and searched for
 * repeated keys after parsing.
 */
#include "utils/json_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "utils/cv_error.hpp"

namespace corvane {
namespace {

// Whole doubles keep ".0", so they stay distinct from integers, and negative zero keeps its sign.
// JSON has no NaN or infinity, hence null. 18446744073709551615 is 2^64 - 1, which a signed 64-bit
// integer cannot hold.
TEST(JsonText, WrittenNumbersKeepTheLayoutOfEveryFileWrittenSoFar) {
  const struct {
    JsonNode value;
    const char* text;
  } cases[] = {
      {json_number(1.0), "1.0"},
      {json_number(0.1), "0.1"},
      {json_number(1e-5), "1e-05"},
      {json_number(0.0001), "0.0001"},
      {json_number(1e30), "1e+30"},
      {json_number(-0.0), "-0.0"},
      {json_number(std::nan("")), "null"},
      {json_number(std::numeric_limits<double>::infinity()), "null"},
      {json_integer(-3), "-3"},
      {json_unsigned(18446744073709551615u), "18446744073709551615"},
      {json_string("tab\t\"q\" \xe2\x82\xac"), "\"tab\\t\\\"q\\\" \xe2\x82\xac\""},
      {json_null(), "null"},
      {json_bool(false), "false"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(json_dump(c.value), c.text);
  }
}

TEST(JsonText, ObjectsKeepTheirMemberOrderAndReadBackAsWritten) {
  JsonNode record = json_object();
  // "z" is added before "a", so sorted output would fail the comparison.
  add_member(record, "z", json_array({json_number(2.5), json_null()}));
  add_member(record, "a", json_string_array({"x", "y"}));
  const std::string text = json_dump(record);
  EXPECT_EQ(text, R"({"z":[2.5,null],"a":["x","y"]})");
  EXPECT_EQ(json_dump(parse_json_text(text)), text);
}

TEST(JsonText, RepeatedKeysAreFoundAtAnyDepthWithTheirPosition) {
  const std::string text = "[{\"a\": {\"k\": 1, \"k\": 2}}]";
  std::size_t trailing = 0;
  // Parsing accepts the repeated key; finding it is the task of the separate check on the tree.
  const JsonNode tree = parse_json_node(text, trailing);
  try {
    reject_duplicate_keys(tree, text);
    ADD_FAILURE() << "repeated key accepted";
  } catch (const CvError& e) {
    // Columns count from 1, and 19 is the closing quote of the second "k".
    EXPECT_EQ(e.detail(), "duplicate key `k` at line 1 column 19");
  }
  try {
    // Without the source text the check still finds the key but has no position to report.
    reject_duplicate_keys(tree);
    ADD_FAILURE() << "repeated key accepted";
  } catch (const CvError& e) {
    EXPECT_EQ(e.detail(), "duplicate key `k`");
  }
}

}  // namespace
}  // namespace corvane
