/*
 * Checks that each compounding rule keeps its name through text and JSON, and that both readers
 * refuse other spellings, each with its own error kind and wording.
 */
#include "rates/conventions/compounding.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "support/expect_cv_error.hpp"

namespace corvane {
namespace {

TEST(Compounding, NamesRoundTripThroughTextAndJson) {
  // Rows stand in the order of the enumerator values, because the loop compares each value with
  // its row index. A new enumerator needs a row at its own position; the loop visits only what is
  // listed here.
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
    EXPECT_EQ(static_cast<std::size_t>(row.compounding), i);
    EXPECT_EQ(name(row.compounding), row.name);
    // True also for the two mixed rules, since each has a compounded part that needs a number of
    // periods per year.
    EXPECT_EQ(uses_frequency(row.compounding), row.uses_frequency);
    EXPECT_EQ(parse_compounding(row.name), row.compounding);
    EXPECT_EQ(nlohmann::json(row.compounding), nlohmann::json(row.name));
    EXPECT_EQ(nlohmann::json(row.name).get<Compounding>(), row.compounding);
  }
}

TEST(Compounding, ReadersRejectOtherSpellings) {
  expect_cv_error([] { (void)parse_compounding("continuous"); }, CvErrorKind::InvalidValue,
                  "Invalid value error: Invalid compounding: continuous");
  // Input is not trimmed. The message shows two spaces: one belongs to the message, the other is
  // the first character of the input.
  expect_cv_error([] { (void)parse_compounding(" Simple"); }, CvErrorKind::InvalidValue,
                  "Invalid value error: Invalid compounding:  Simple");
  expect_cv_error([] { (void)nlohmann::json("continuous").get<Compounding>(); }, CvErrorKind::Deserialization,
                  "Deserialization error: unknown variant `continuous`, expected one of `Simple`, `Compounded`, "
                  "`Continuous`, `SimpleThenCompounded`, `CompoundedThenSimple`");
  // Refused by type, even though 1 is the underlying value of Compounded: JSON carries names, not
  // numbers.
  expect_cv_error([] { (void)nlohmann::json(1).get<Compounding>(); }, CvErrorKind::Deserialization,
                  "Deserialization error: invalid type: integer `1`, expected string or map");
}

}  // namespace
}  // namespace corvane
