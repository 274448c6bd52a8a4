/*
 * Pins the names of the compounding rules, the numbers behind them, and which rules depend on a
 * frequency. One table drives each conversion in both directions, through plain text and through
 * JSON, and a second test checks the spellings that the readers refuse.
 */
#include "rate_conventions/compounding.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "support/expect_cv_error.hpp"
#include "support/json_tree.hpp"
#include "utils/record_reader.hpp"

namespace corvane {
namespace {

using testing::tree_of;

TEST(Compounding, NamesRoundTripThroughTextAndJson) {
  const struct {
    Compounding compounding;
    std::string name;
    bool uses_frequency;
  } table[] = {
      {Compounding::Simple, "Simple", false},
      {Compounding::Compounded, "Compounded", true},
      {Compounding::Continuous, "Continuous", false},
      {Compounding::SimpleThenCompounded, "SimpleThenCompounded", true},
      {Compounding::CompoundedThenSimple, "CompoundedThenSimple", true},
  };
  for (std::size_t i = 0; i < std::size(table); ++i) {
    const auto& row = table[i];
    SCOPED_TRACE(row.name);
    // The table lists the rules in enumerator order, so reordering the enumeration fails here even
    // if the names still convert.
    EXPECT_EQ(static_cast<std::size_t>(row.compounding), i);
    EXPECT_EQ(name(row.compounding), row.name);
    EXPECT_EQ(uses_frequency(row.compounding), row.uses_frequency);
    EXPECT_EQ(parse_compounding(row.name), row.compounding);
    EXPECT_EQ(json_dump(write_json(row.compounding)), nlohmann::json(row.name).dump());
    EXPECT_EQ(read_json_value<Compounding>(tree_of(nlohmann::json(row.name))), row.compounding);
  }
}

// Matching is exact: case counts and spaces are not trimmed, so the message for " Simple" shows
// two spaces after the colon. The same bad name is InvalidValue from the text parser but
// Deserialization from the JSON reader.
TEST(Compounding, ReadersRejectOtherSpellings) {
  expect_cv_error([] { (void)parse_compounding("continuous"); }, CvErrorKind::InvalidValue,
                  "Invalid value error: Invalid compounding: continuous");
  expect_cv_error([] { (void)parse_compounding(" Simple"); }, CvErrorKind::InvalidValue,
                  "Invalid value error: Invalid compounding:  Simple");
  expect_cv_error([] { (void)read_json_value<Compounding>(tree_of(nlohmann::json("continuous"))); }, CvErrorKind::Deserialization,
                  "Deserialization error: unknown variant `continuous`, expected one of `Simple`, `Compounded`, "
                  "`Continuous`, `SimpleThenCompounded`, `CompoundedThenSimple`");
  // A number is refused even though 1 is the underlying value of Compounded.
  expect_cv_error([] { (void)read_json_value<Compounding>(tree_of(nlohmann::json(1))); }, CvErrorKind::Deserialization,
                  "Deserialization error: invalid type: integer `1`, expected string or map");
}

}  // namespace
}  // namespace corvane
