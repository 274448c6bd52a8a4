/*
 * Checks how curve configurations are read and written. Records come in as JSON text, as JSON
 * values or as Python-style values built with tree_of, and go through the matching read function.
 * Successful reads are compared as whole structs or field by field, and one is written back and
 * compared as text. Failing reads go through expect_cv_error, which is given the error kind and
 * the full message.
 */
#include "rates/curve_configuration.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "support/expect_cv_error.hpp"
#include "support/json_tree.hpp"
#include "utils/record_reader.hpp"

namespace corvane {
namespace {

using testing::tree_of;

TEST(CurveConfiguration, OnlyTheMarketIndexIsRequired) {
  // Short records lean on these defaults, so changing one would silently change what such a record
  // means.
  const auto config = read_json_text<CurveConfiguration>(R"({"market_index": "SOFR"})");
  EXPECT_EQ(config.market_index, MarketIndex(MarketIndexKind::SOFR));
  EXPECT_EQ(config.day_counter, DayCounter::Actual360);
  EXPECT_EQ(config.interpolator, Interpolator::LogLinear);
  EXPECT_TRUE(config.enable_extrapolation);
  EXPECT_TRUE(config.quotes.empty());
  // The positional form reads the same, trailing fields defaulted.
  EXPECT_EQ(read_json_text<CurveConfiguration>(R"(["SOFR"])"), config);
}

TEST(CurveConfiguration, ReadsAlikeFromJsonAndDictsAndWritesBackInFieldOrder) {
  // Each field differs from its default, so one dropped while reading cannot go unnoticed. The
  // text has no spaces because the dump below must equal it character for character.
  const std::string text =
      R"({"market_index":{"Collateral":["EUR","USD"]},"day_counter":"Actual365","interpolator":"CubicSpline",)"
      R"("enable_extrapolation":false,"quotes":["OIS_SOFR_2Y","OIS_SOFR_1Y","OIS_SOFR_2Y"]})";
  const auto from_text = read_json_text<CurveConfiguration>(text);
  const auto from_dict = read_python_value<CurveConfiguration>(tree_of(nlohmann::ordered_json::parse(text)));
  EXPECT_EQ(from_text, from_dict);
  // Quotes stay as given, repeats included.
  EXPECT_EQ(from_text.quotes, (std::vector<std::string>{"OIS_SOFR_2Y", "OIS_SOFR_1Y", "OIS_SOFR_2Y"}));
  EXPECT_EQ(json_dump(write_json(from_text)), text);
  // Equal text alone would not show that the reader accepts the writer's own output, so the
  // written value is read again.
  EXPECT_EQ(read_json_value<CurveConfiguration>(write_json(from_text)), from_text);
  // A dict's flag takes a bool only, as the file's does.
  expect_cv_error(
      [] { (void)read_python_value<CurveConfiguration>(tree_of({{"market_index", "SOFR"}, {"enable_extrapolation", 0}})); },
      CvErrorKind::Deserialization,
      "Deserialization error: field `enable_extrapolation`: unexpected type: 'int' object cannot be converted to 'bool'");
}

TEST(CurveConfiguration, BadRecordsFailWithTheReaderText) {
  // Each row breaks one rule. An array may hold one to five values: `["SOFR"]` reads, none or six
  // fail. Variant names are case-sensitive, so `linear` is refused although `Linear` exists.
  const struct {
    const char* name;
    nlohmann::ordered_json record;
    // Held without the "Deserialization error: " prefix, which the loop adds.
    std::string text;
  } cases[] = {
      {"unknown key",
       {{"market_index", "SOFR"}, {"currency", "USD"}},
       "unknown field `currency`, expected one of `market_index`, `day_counter`, `interpolator`, "
       "`enable_extrapolation`, `quotes`"},
      {"no market index",
       {{"day_counter", "Actual360"}, {"interpolator", "Linear"}, {"enable_extrapolation", true}, {"quotes", {"x"}}},
       "missing field `market_index`"},
      {"number as flag", {{"market_index", "SOFR"}, {"enable_extrapolation", 1}},
       "field `enable_extrapolation`: invalid type: integer `1`, expected a boolean"},
      {"unknown interpolator", {{"market_index", "SOFR"}, {"interpolator", "linear"}},
       "unknown variant `linear`, expected one of `Linear`, `LogLinear`, `CubicSpline`"},
      {"empty array", nlohmann::ordered_json::array(),
       "invalid length 0, expected struct CurveConfiguration with 5 elements"},
      {"six values", nlohmann::ordered_json::array({"SOFR", "Actual360", "Linear", true, {"x"}, 1}),
       "invalid length 6, expected fewer elements in array"},
      {"a string", "SOFR", "invalid type: string \"SOFR\", expected struct CurveConfiguration"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The wording depends on the reader: an integer flag gives "invalid type: integer" here, but a
    // Python conversion message through read_python_value.
    expect_cv_error([&] { (void)read_json_value<CurveConfiguration>(tree_of(c.record)); }, CvErrorKind::Deserialization,
                    "Deserialization error: " + c.text);
  }
}

TEST(CurveConfiguration, ListsReadEveryElementOrFailAsAWhole) {
  const auto list = read_json_text<std::vector<CurveConfiguration>>(
      R"([{"market_index": "SOFR"}, {"market_index": "ESTR", "quotes": ["OIS_ESTR_1Y"]}])");
  // Stops the test before list[1] could index past the end.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].market_index, MarketIndex(MarketIndexKind::ESTR));
  // The first element is valid, yet the second one's missing field makes the whole read throw; the
  // message does not say which element failed.
  expect_cv_error(
      [] { (void)read_json_value<std::vector<CurveConfiguration>>(tree_of(nlohmann::ordered_json::parse(R"([{"market_index": "SOFR"}, {"quotes": []}])"))); },
      CvErrorKind::Deserialization, "Deserialization error: missing field `market_index`");
}

}  // namespace
}  // namespace corvane
