/*
 * Checks the text forms of strikes and of the two enumerations used beside them. A value is
 * written to a JSON tree, then read back directly, in Python form or through dumped text, and must
 * come back equal. Variants are tagged by exact name, and refused documents are matched by their
 * full message, which can differ between readers.
 */
#include "volatility_indexing/strike.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "support/expect_cv_error.hpp"
#include "support/json_tree.hpp"
#include "utils/record_reader.hpp"
#include "volatility_indexing/smile_type.hpp"
#include "volatility_indexing/volatility_type.hpp"

namespace corvane {
namespace {
namespace strike_test {

using testing::tree_of;

TEST(Strike, DebugTextsShowTheVariantAndTheShortestValue) {
  // The shortest text that still shows a floating-point number is expected: 0.01 has no padding
  // digits, while 1.0 keeps its ".0".
  EXPECT_EQ(Strike::absolute(0.01).debug_string(), "Absolute(0.01)");
  EXPECT_EQ(Strike::absolute(1.0).debug_string(), "Absolute(1.0)");
  EXPECT_EQ(Strike::relative(-0.5).debug_string(), "Relative(-0.5)");
  EXPECT_EQ(Strike::atm().debug_string(), "Atm");
  EXPECT_EQ(debug_string(std::optional<Strike>()), "None");
  EXPECT_EQ(debug_string(std::optional<Strike>(Strike::atm())), "Some(Atm)");
}

TEST(Strike, WrittenFormsReadBackInBothForms) {
  for (const Strike& strike : {Strike::absolute(0.0125), Strike::atm(), Strike::relative(-0.005)}) {
    SCOPED_TRACE(strike.debug_string());
    EXPECT_EQ(read_json_value<Strike>(write_json(strike)), strike);
    EXPECT_EQ(read_python_value<Strike>(write_json(strike)), strike);
    // Goes through real text, so the level must be dumped with enough digits to give back the same
    // double.
    EXPECT_EQ(read_json_text<Strike>(json_dump(write_json(strike))), strike);
  }
  // A variant with a level is a map with one key, its name; Atm has no level and is a bare string.
  EXPECT_EQ(json_dump(write_json(Strike::absolute(0.01))), R"({"Absolute":0.01})");
  EXPECT_EQ(json_dump(write_json(Strike::atm())), R"("Atm")");
  EXPECT_EQ(json_dump(write_json(std::optional<Strike>())), "null");
  // An integer is a strike level too.
  EXPECT_EQ(read_json_text<Strike>(R"({"Absolute": 1})"), Strike::absolute(1.0));
  EXPECT_EQ(read_python_value<Strike>(tree_of({{"Relative", 2}})), Strike::relative(2.0));
}

TEST(Strike, ANonFiniteLevelIsWrittenAsNullWhichDoesNotReadBack) {
  // JSON has no way to write NaN, so the level is lost on writing. The variant name survives, but
  // Absolute needs a number, and reading the null throws.
  const std::string text = json_dump(write_json(Strike::absolute(std::numeric_limits<double>::quiet_NaN())));
  EXPECT_EQ(text, R"({"Absolute":null})");
  EXPECT_THROW((void)read_json_text<Strike>(text), CvError);
}

TEST(Strike, AtmTaggedWithAValueIsRefusedFromADictAsFromJson) {
  // Atm may also be written as a tagged map, but only null can stand as its value, in either form.
  EXPECT_EQ(read_python_value<Strike>(tree_of({{"Atm", nullptr}})), Strike::atm());
  EXPECT_EQ(read_json_text<Strike>(R"({"Atm": null})"), Strike::atm());
  expect_cv_error([] { (void)read_python_value<Strike>(tree_of({{"Atm", 5}})); }, CvErrorKind::Deserialization,
                  "Deserialization error: invalid type: integer `5`, expected unit");
  EXPECT_THROW((void)read_json_text<Strike>(R"({"Atm": 5})"), CvError);
}

TEST(Strike, RejectedDocuments) {
  const struct {
    const char* name;
    nlohmann::ordered_json value;
    // Picks the reader. A map with two keys is refused by both, each with its own message.
    bool from_dict;
    std::string text;
  } cases[] = {
      {"bare Absolute", "Absolute", false, "invalid type: unit variant, expected newtype variant"},
      {"bare Relative in a dict", "Relative", true, "invalid type: unit variant, expected newtype variant"},
      {"lower case", "atm", false, "unknown variant `atm`, expected one of `Absolute`, `Atm`, `Relative`"},
      {"two keys", {{"Absolute", 1}, {"Relative", 2}}, false, "invalid value: map, expected map with a single key"},
      {"two keys in a dict", {{"Absolute", 1}, {"Relative", 2}}, true,
       "expected tagged enum dict to have exactly 1 key"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_cv_error(
        [&] {
          if (c.from_dict) {
            (void)read_python_value<Strike>(tree_of(c.value));
          } else {
            (void)read_json_value<Strike>(tree_of(c.value));
          }
        },
        CvErrorKind::Deserialization, "Deserialization error: " + c.text);
  }
}

TEST(VolatilityIndexing, EnumerationsAreWrittenAndReadByExactName) {
  for (const VolatilityType type : kAllVolatilityTypes) {
    EXPECT_EQ(read_json_value<VolatilityType>(write_json(type)), type);
  }
  for (const SmileType type : kAllSmileTypes) {
    EXPECT_EQ(read_python_value<SmileType>(write_json(type)), type);
  }
  // A variant without a value may be given as a map from its name to null, as with Atm above.
  EXPECT_EQ(read_python_value<VolatilityType>(tree_of({{"Normal", nullptr}})), VolatilityType::Normal);
  // Reading from text adds a position to the message. The quoted word is seven characters long, so
  // column 7 is its closing quote.
  expect_cv_error([] { (void)read_json_text<VolatilityType>(R"("BLACK")"); }, CvErrorKind::Deserialization,
                  "Deserialization error: unknown variant `BLACK`, expected `Black` or `Normal` at line 1 column 7");
  // A tree has no lines or columns, so this message ends without a position. The leading blank is
  // not trimmed.
  expect_cv_error([] { (void)read_json_value<SmileType>(tree_of(" Delta")); }, CvErrorKind::Deserialization,
                  "Deserialization error: unknown variant ` Delta`, expected one of `Strike`, `Delta`, `LogMoneyness`");
}

}  // namespace strike_test
}  // namespace
}  // namespace corvane
