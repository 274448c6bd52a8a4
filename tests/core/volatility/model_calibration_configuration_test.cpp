#include "volatility/model_calibration_configuration.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "support/expect_cv_error.hpp"
#include "support/json_tree.hpp"
#include "utils/json_text.hpp"
#include "utils/record_reader.hpp"

namespace corvane {
namespace {

using nlohmann::ordered_json;
using testing::tree_of;

const Period k1Y(1, TimeUnit::Years);
const Period k2Y(2, TimeUnit::Years);

TEST(ModelCalibrationConfiguration, ReadsTheSameDocumentsFromDictsAndBothJsonForms) {
  const struct {
    std::string input;
    ModelCalibrationConfiguration expected;
  } cases[] = {
      {R"({"source":{"Surface":{"market_index":"SOFR"}}})", {CalibrationSource::surface(MarketIndexKind::SOFR), {}}},
      {R"({"calibration_basket":{"expiries":["1Y","2Y"],"tenors":null,"strike":{"Absolute":0.03}},"source":{"Cube":{"market_index":"SOFR"}}})",
       {CalibrationSource::cube(MarketIndexKind::SOFR), {std::vector<Period>{k1Y, k2Y}, std::nullopt, Strike::absolute(0.03)}}},
      {R"({"source":{"Cube":{"market_index":{"Equity":"ACME"}}},"calibration_basket":{"tenors":[],"strike":"Atm"}})",
       {CalibrationSource::cube(MarketIndex::equity("ACME")), {std::nullopt, std::vector<Period>{}, Strike::atm()}}},
      {R"({"source":{"Surface":{"market_index":"SOFR"}},"calibration_basket":{"expiries":["12M","1Y","1Y"],"strike":{"Relative":-1}}})",
       {CalibrationSource::surface(MarketIndexKind::SOFR),
        {std::vector<Period>{Period(12, TimeUnit::Months), k1Y, k1Y}, std::nullopt, Strike::relative(-1.0)}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const ordered_json value = ordered_json::parse(c.input);
    EXPECT_EQ(read_python_value<ModelCalibrationConfiguration>(tree_of(value)), c.expected);
    EXPECT_EQ(read_json_value<ModelCalibrationConfiguration>(tree_of(value)), c.expected);
    EXPECT_EQ(read_json_text<ModelCalibrationConfiguration>(c.input), c.expected);
  }
}

TEST(ModelCalibrationConfiguration, JsonTakesEachRecordAsAnArrayOfItsFields) {
  const ModelCalibrationConfiguration expected{CalibrationSource::cube(MarketIndexKind::SOFR),
                                               {std::vector<Period>{k1Y}, std::nullopt, std::nullopt}};
  for (const std::string text : {R"([{"Cube":["SOFR"]},[["1Y"]]])", R"([{"Cube":{"market_index":"SOFR"}},[["1Y"],null,null]])"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(read_json_text<ModelCalibrationConfiguration>(text), expected);
    EXPECT_EQ(read_json_value<ModelCalibrationConfiguration>(tree_of(ordered_json::parse(text))), expected);
  }
  EXPECT_EQ(read_json_text<ModelCalibrationConfiguration>(R"([{"Surface":["SOFR"]},[]])"),
            (ModelCalibrationConfiguration{CalibrationSource::surface(MarketIndexKind::SOFR), {}}));
  const struct {
    const char* input;
    const char* json_value;
    const char* json_text;
  } rejected[] = {
      {"[]", "invalid length 0, expected struct ModelCalibrationConfiguration with 2 elements",
       "invalid length 0, expected struct ModelCalibrationConfiguration with 2 elements at line 1 column 2"},
      {R"([{"Cube":[]}])", "invalid length 0, expected struct variant CalibrationSource::Cube with 1 element",
       "invalid length 0, expected struct variant CalibrationSource::Cube with 1 element at line 1 column 11"},
      {R"([{"Cube":["SOFR"]},[["1Y"],null,null,1]])", "invalid length 4, expected fewer elements in array",
       "trailing characters at line 1 column 38"},
  };
  for (const auto& c : rejected) {
    SCOPED_TRACE(c.input);
    expect_cv_error([&] { (void)read_json_value<ModelCalibrationConfiguration>(tree_of(ordered_json::parse(c.input))); },
                    CvErrorKind::Deserialization, std::string("Deserialization error: ") + c.json_value);
    expect_cv_error([&] { (void)read_json_text<ModelCalibrationConfiguration>(c.input); }, CvErrorKind::Deserialization,
                    std::string("Deserialization error: ") + c.json_text);
  }
  // A Python list is not a record.
  expect_cv_error(
      [] { (void)read_python_value<ModelCalibrationConfiguration>(tree_of(ordered_json::parse(R"([{"Cube":["SOFR"]}])"))); },
      CvErrorKind::Deserialization, "Deserialization error: invalid type: sequence, expected struct ModelCalibrationConfiguration");
}

TEST(ModelCalibrationConfiguration, WritesEveryKeyAndReadsBackEqual) {
  const ModelCalibrationConfiguration bare{CalibrationSource::surface(MarketIndexKind::SOFR), {}};
  EXPECT_EQ(json_dump(write_json(bare)),
            R"({"source":{"Surface":{"market_index":"SOFR"}},"calibration_basket":{"expiries":null,"tenors":null,"strike":null}})");
  const ModelCalibrationConfiguration full{CalibrationSource::cube(MarketIndex::equity("ACME")),
                                           {std::vector<Period>{k1Y, Period(18, TimeUnit::Months)}, std::vector<Period>{k2Y},
                                            Strike::relative(0.005)}};
  EXPECT_EQ(json_dump(write_json(full)),
            R"({"source":{"Cube":{"market_index":{"Equity":"ACME"}}},"calibration_basket":{"expiries":["1Y","18M"],)"
            R"("tenors":["2Y"],"strike":{"Relative":0.005}}})");
  for (const ModelCalibrationConfiguration& c : {bare, full}) {
    EXPECT_EQ(read_python_value<ModelCalibrationConfiguration>(write_json(c)), c);
    EXPECT_EQ(read_json_text<ModelCalibrationConfiguration>(json_dump(write_json(c))), c);
  }
}

TEST(ModelCalibrationConfiguration, DebugTextShowsEveryField) {
  const ModelCalibrationConfiguration c{CalibrationSource::cube(MarketIndexKind::SOFR),
                                        {std::vector<Period>{k1Y, k2Y}, std::nullopt, std::nullopt}};
  EXPECT_EQ(c.debug_string(),
            "ModelCalibrationConfiguration { source: Cube { market_index: SOFR }, calibration_basket: CalibrationBasket { "
            "expiries: Some([Period { length: 1, units: Years }, Period { length: 2, units: Years }]), tenors: None, "
            "strike: None } }");
  EXPECT_EQ(CalibrationBasket({std::nullopt, std::vector<Period>{}, Strike::absolute(1.0)}).debug_string(),
            "CalibrationBasket { expiries: None, tenors: Some([]), strike: Some(Absolute(1.0)) }");
  EXPECT_EQ(CalibrationSource::surface(MarketIndex::equity("ACME")).debug_string(),
            "Surface { market_index: Equity(\"ACME\") }");
}

TEST(ModelCalibrationConfiguration, RejectedDocumentsNameWhatIsWrong) {
  const struct {
    const char* input;
    std::string dict;
    std::string json;  // empty: as dict
  } cases[] = {
      {R"({"calibration_basket":{}})", "missing field `source`", ""},
      {R"({"source":{"Surface":{"market_index":"SOFR"}},"calibration_basket":null})",
       "invalid type: null, expected struct CalibrationBasket", ""},
      {R"({"source":null})", "expected either a str or dict for enum", "invalid type: null, expected string or map"},
      {R"({"source":"Surface"})", "invalid type: unit variant, expected struct variant", ""},
      {R"({"source":{"Surface":null}})", "invalid type: null, expected struct variant CalibrationSource::Surface", ""},
      {R"({"source":{"Surface":{"market_index":"SOFR"},"Cube":{"market_index":"SOFR"}}})",
       "expected tagged enum dict to have exactly 1 key", "invalid value: map, expected map with a single key"},
      {R"({"source":{"surface":{"market_index":"SOFR"}}})", "unknown variant `surface`, expected `Surface` or `Cube`", ""},
      {R"({"source":{"Cube":{}}})", "missing field `market_index`", ""},
      {R"({"source":{"Cube":{"market_index":"SOFR","name":"x"}}})", "unknown field `name`, expected `market_index`", ""},
      {R"({"source":{"Cube":{"market_index":"SOFR"}},"name":"x"})",
       "unknown field `name`, expected `source` or `calibration_basket`", ""},
      {R"({"source":{"Cube":{"market_index":"SOFR"}},"calibration_basket":{"strikes":["Atm"]}})",
       "unknown field `strikes`, expected one of `expiries`, `tenors`, `strike`", ""},
      {R"({"source":{"Cube":{"market_index":"SOFR"}},"calibration_basket":{"expiries":["1X"]}})",
       "Period operation error: Invalid time unit (X)", ""},
      {R"({"source":{"Cube":{"market_index":"SOFR"}},"calibration_basket":{"strike":"Absolute"}})",
       "invalid type: unit variant, expected newtype variant", ""},
      {R"({"source":{"Cube":{"market_index":"SOFR"}},"calibration_basket":{"strike":{"Atm":5}}})", "",
       "invalid type: integer `5`, expected unit"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const ordered_json value = ordered_json::parse(c.input);
    if (c.dict.empty()) {
      EXPECT_NO_THROW((void)read_python_value<ModelCalibrationConfiguration>(tree_of(value)));
    } else {
      expect_cv_error([&] { (void)read_python_value<ModelCalibrationConfiguration>(tree_of(value)); },
                      CvErrorKind::Deserialization, "Deserialization error: " + c.dict);
    }
    expect_cv_error([&] { (void)read_json_value<ModelCalibrationConfiguration>(tree_of(value)); },
                    CvErrorKind::Deserialization, "Deserialization error: " + (c.json.empty() ? c.dict : c.json));
  }
}

}  // namespace
}  // namespace corvane
