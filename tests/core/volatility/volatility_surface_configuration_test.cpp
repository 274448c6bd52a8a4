/*
 * Checks how volatility surface and cube records are read and written, running each test once for
 * both record types. Documents come in as JSON text, as a JSON tree or as a tree in Python form,
 * and a record may be an object or a positional array in field order. Written records are compared
 * as exact text, so field order counts. Refusals are compared by error kind and by full message.
 */
#include "volatility/volatility_surface_configuration.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "support/expect_cv_error.hpp"
#include "support/json_tree.hpp"
#include "utils/record_reader.hpp"
#include "volatility/volatility_cube_configuration.hpp"

namespace corvane {
namespace {
namespace volatility_surface_configuration_test {

using testing::tree_of;

// The surface and cube records accept the same documents; only the record name differs.
template <class Configuration>
class VolatilityConfigurationTest : public ::testing::Test {
 protected:
  // Gives the name that appears in the "expected struct" messages. The choice knows two types, so
  // a third one added to ConfigurationTypes would get the cube's name unless it has a branch of
  // its own.
  static std::string record_name() {
    return std::is_same_v<Configuration, VolatilitySurfaceConfiguration> ? "VolatilitySurfaceConfiguration"
                                                                          : "VolatilityCubeConfiguration";
  }
};
using ConfigurationTypes = ::testing::Types<VolatilitySurfaceConfiguration, VolatilityCubeConfiguration>;
TYPED_TEST_SUITE(VolatilityConfigurationTest, ConfigurationTypes);

// The input puts quotes before market_index and leaves out the other three fields. The expected
// text therefore shows that defaults are written out, not omitted, and that output follows the
// record's order, not the input's.
TYPED_TEST(VolatilityConfigurationTest, OnlyIndexAndQuotesAreRequiredAndTheRestWritesBackInFieldOrder) {
  const auto config = read_python_value<TypeParam>(tree_of({{"quotes", {"Q1"}}, {"market_index", "SOFR"}}));
  EXPECT_EQ(config.market_index, MarketIndex(MarketIndexKind::SOFR));
  EXPECT_EQ(config.volatility_type, VolatilityType::Black);
  EXPECT_EQ(config.smile_type, SmileType::Strike);
  EXPECT_EQ(config.extrapolation_policy, ExtrapolationPolicy::Reject);
  EXPECT_EQ(json_dump(write_json(config)),
            R"({"market_index":"SOFR","volatility_type":"Black","smile_type":"Strike","quotes":["Q1"],)"
            R"("extrapolation_policy":"Reject"})");
}

TYPED_TEST(VolatilityConfigurationTest, BothFormsReadTheWrittenRecordBackUnchanged) {
  // No optional field holds its default here, so a reader that dropped one would fail the
  // comparison. The quotes repeat B and are unsorted, which would expose a reader that sorted them
  // or removed duplicates.
  const std::string text =
      R"({"market_index":{"FxPair":{"base":"EUR","quote":"USD"}},"volatility_type":"Normal","smile_type":"LogMoneyness",)"
      R"("quotes":["B","A","B"],"extrapolation_policy":"Flat"})";
  const auto from_text = read_json_text<TypeParam>(text);
  EXPECT_EQ(from_text.quotes, (std::vector<std::string>{"B", "A", "B"}));
  EXPECT_EQ(read_python_value<TypeParam>(tree_of(nlohmann::ordered_json::parse(text))), from_text);
  EXPECT_EQ(json_dump(write_json(from_text)), text);
  EXPECT_EQ(read_json_value<TypeParam>(write_json(from_text)), from_text);
  EXPECT_EQ(read_python_value<TypeParam>(write_json(from_text)), from_text);
  // Positionally: four values leave the policy at Reject, five set it.
  const auto four = read_json_text<TypeParam>(R"(["SOFR", "Normal", "Delta", ["Q"]])");
  // The fifth place may be left out because its field has a default; the fourth, quotes, has none
  // and may not.
  EXPECT_EQ(four.extrapolation_policy, ExtrapolationPolicy::Reject);
  EXPECT_EQ(four.smile_type, SmileType::Delta);
  EXPECT_EQ(read_json_text<TypeParam>(R"(["SOFR", "Normal", "Delta", ["Q"], "Flat"])").extrapolation_policy,
            ExtrapolationPolicy::Flat);
  // An empty quote list reads; the builder refuses it.
  EXPECT_TRUE(read_json_text<TypeParam>(R"({"market_index": "SOFR", "quotes": []})").quotes.empty());
}

TYPED_TEST(VolatilityConfigurationTest, RejectedDocumentsNameTheirFault) {
  const std::string name = TestFixture::record_name();
  // For a short array the reported length is the position of the first required value that is
  // missing, which need not be the number of values given. An empty array lacks market_index at
  // position 0. One value and three values both report 3, because positions 1 and 2 have defaults
  // and quotes sits at position 3.
  const struct {
    const char* name;
    nlohmann::ordered_json record;
    // Picks the reader. Both refuse a null volatility_type but word it differently, so this flag
    // and the expected text must be changed together.
    bool from_dict;
    std::string text;
  } cases[] = {
      {"unknown key", {{"market_index", "SOFR"}, {"quotes", {"Q"}}, {"name", "x"}}, true,
       "unknown field `name`, expected one of `market_index`, `volatility_type`, `smile_type`, `quotes`, "
       "`extrapolation_policy`"},
      {"unknown key in JSON", {{"market_index", "SOFR"}, {"quotes", {"Q"}}, {"name", "x"}}, false,
       "unknown field `name`, expected one of `market_index`, `volatility_type`, `smile_type`, `quotes`, "
       "`extrapolation_policy`"},
      {"neither required key", {{"smile_type", "Delta"}}, false, "missing field `market_index`"},
      {"no quotes", {{"market_index", "SOFR"}}, true, "missing field `quotes`"},
      {"null volatility type", {{"market_index", "SOFR"}, {"quotes", {"Q"}}, {"volatility_type", nullptr}}, true,
       "field `volatility_type`: expected either a str or dict for enum"},
      {"null volatility type in JSON", {{"market_index", "SOFR"}, {"quotes", {"Q"}}, {"volatility_type", nullptr}},
       false, "field `volatility_type`: invalid type: null, expected string or map"},
      {"lower case", {{"market_index", "SOFR"}, {"quotes", {"Q"}}, {"volatility_type", "black"}}, false,
       "unknown variant `black`, expected `Black` or `Normal`"},
      {"trailing blank", {{"market_index", "SOFR"}, {"quotes", {"Q"}}, {"smile_type", "Strike "}}, true,
       "unknown variant `Strike `, expected one of `Strike`, `Delta`, `LogMoneyness`"},
      {"policy in capitals", {{"market_index", "SOFR"}, {"quotes", {"Q"}}, {"extrapolation_policy", "FLAT"}}, false,
       "unknown variant `FLAT`, expected `Reject` or `Flat`"},
      {"empty array", nlohmann::ordered_json::array(), false,
       "invalid length 0, expected struct " + name + " with 5 elements"},
      {"three values", nlohmann::ordered_json::array({"SOFR", "Black", "Strike"}), false,
       "invalid length 3, expected struct " + name + " with 5 elements"},
      {"one value", nlohmann::ordered_json::array({"SOFR"}), false,
       "invalid length 3, expected struct " + name + " with 5 elements"},
      {"six values", nlohmann::ordered_json::array({"SOFR", "Black", "Strike", {"Q"}, "Flat", 1}), false,
       "invalid length 6, expected fewer elements in array"},
      {"a number", 3, false, "invalid type: integer `3`, expected struct " + name},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_cv_error(
        [&] {
          if (c.from_dict) {
            (void)read_python_value<TypeParam>(tree_of(c.record));
          } else {
            (void)read_json_value<TypeParam>(tree_of(c.record));
          }
        },
        CvErrorKind::Deserialization, "Deserialization error: " + c.text);
  }
}

TYPED_TEST(VolatilityConfigurationTest, ListsReadEveryElementOrFailAsAWhole) {
  // One list may mix both forms: the first element is an object, the second a positional array.
  const auto list = read_json_text<std::vector<TypeParam>>(
      R"([{"market_index": "SOFR", "quotes": ["A"]}, ["ESTR", "Normal", "Strike", ["B"]]])");
  // Asserted, not merely expected, because list[1] below would be out of range in a shorter list.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].market_index, MarketIndex(MarketIndexKind::ESTR));
  EXPECT_EQ(list[1].volatility_type, VolatilityType::Normal);
  // The first element is acceptable although its quotes are empty, so the error comes from the
  // second, and one bad element fails the whole read.
  expect_cv_error(
      [] {
        (void)read_json_value<std::vector<TypeParam>>(
            tree_of(nlohmann::ordered_json::parse(R"([{"market_index": "SOFR", "quotes": []}, {"quotes": []}])")));
      },
      CvErrorKind::Deserialization, "Deserialization error: missing field `market_index`");
}

}  // namespace volatility_surface_configuration_test
}  // namespace
}  // namespace corvane
