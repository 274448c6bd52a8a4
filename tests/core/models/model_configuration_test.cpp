/*
 * Checks that a ModelConfiguration survives its three outside forms: a Python dict, a parsed JSON
 * value and JSON text. The tests are mostly tables whose rows pair a document with a hand-built
 * configuration, an exact output text or an exact error message. For the two value readers the
 * document is parsed into ordered_json and passed through tree_of, while the text reader gets the
 * raw string and so is the one that can report a line and column. The write test closes the loop
 * by feeding what the writer gave back to the readers. The small helpers at the top hold the
 * fragments that reading, writing and debug cases share, so a change to one of them reaches
 * several tests at once.
 */
#include "models/model_configuration.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <limits>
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

// Serves both HullWhite and Lgm, which hold the same GaussianParameterSource. BrownianMotion holds
// a LognormalParameterSource, so its cases build that in place.
GaussianParameterSource fixed_sigma(double sigma) { return GaussianParameterSource::fixed({sigma}); }

// The object that kCalibrated spells out as JSON. The two must be changed together: one test reads
// the text and expects this object, another writes this object and expects the text. Tenors are
// left unset on purpose beside a filled list and a strike, so an explicit null is covered too.
ModelCalibrationConfiguration sofr_cube_basket() {
  return {CalibrationSource::cube(MarketIndexKind::SOFR),
          {std::vector<Period>{Period(1, TimeUnit::Years), Period(6, TimeUnit::Months)}, std::nullopt,
           Strike::absolute(0.03)}};
}

// Spelled exactly as the writer emits it, with keys in field order, no spaces and a null for the
// unset tenors, because the write test compares whole strings. It is a fragment: the cases put it
// after `"Calibrated":` and then close three braces, for the parameter source, the model body and
// the document.
const char* const kCalibrated =
    R"({"source":{"Cube":{"market_index":"SOFR"}},"calibration_basket":{"expiries":["1Y","6M"],"tenors":null,"strike":{"Absolute":0.03}}})";

// A Python dict, a parsed JSON value and JSON text of one document.
std::vector<ModelConfiguration> read_three_ways(const std::string& text) {
  // ordered_json keeps keys in document order, where the default json type would sort them. The
  // case that gives parameter_source before alpha relies on this to reach the value readers in
  // that order.
  const ordered_json value = ordered_json::parse(text);
  // An exception from one reader ends the whole call, so this helper fits only documents that all
  // three accept.
  return {read_python_value<ModelConfiguration>(tree_of(value)), read_json_value<ModelConfiguration>(tree_of(value)),
          read_json_text<ModelConfiguration>(text)};
}

// Beyond plain reading, the cases settle that key order is free, that the integer 0 is taken for a
// double, and that an absent dividend_rate means the same as a null one. A missing
// calibration_basket gives a basket with nothing set. Negative alpha and sigma are accepted, so
// reading puts no sign limit on them.
TEST(ModelConfiguration, ReadsAlikeFromDictsJsonValuesAndJsonText) {
  const struct {
    std::string input;
    ModelConfiguration expected;
  } cases[] = {
      {R"({"HullWhite":{"alpha":0.03,"parameter_source":{"Fixed":{"sigma":0.01}}}})",
       ModelConfiguration::HullWhite{0.03, fixed_sigma(0.01)}},
      {R"({"HullWhite":{"parameter_source":{"Fixed":{"sigma":0.01}},"alpha":0}})",
       ModelConfiguration::HullWhite{0.0, fixed_sigma(0.01)}},
      {std::string(R"({"HullWhite":{"alpha":-0.5,"parameter_source":{"Calibrated":)") + kCalibrated + "}}}",
       ModelConfiguration::HullWhite{-0.5, GaussianParameterSource::calibrated(sofr_cube_basket())}},
      {R"({"BrownianMotion":{"parameter_source":{"Fixed":{"volatility":0.2}}}})",
       ModelConfiguration::BrownianMotion{LognormalParameterSource::fixed({0.2}), std::nullopt}},
      {R"({"BrownianMotion":{"dividend_rate":null,"parameter_source":{"Fixed":{"volatility":0.2}}}})",
       ModelConfiguration::BrownianMotion{LognormalParameterSource::fixed({0.2}), std::nullopt}},
      {R"({"BrownianMotion":{"parameter_source":{"Calibrated":{"source":{"Surface":{"market_index":{"Equity":"ACME"}}}}},"dividend_rate":0.015}})",
       ModelConfiguration::BrownianMotion{
           LognormalParameterSource::calibrated({CalibrationSource::surface(MarketIndex::equity("ACME")), {}}), 0.015}},
      {R"({"Lgm":{"lambda":0.02,"parameter_source":{"Fixed":{"sigma":-0.01}}}})",
       ModelConfiguration::Lgm{0.02, fixed_sigma(-0.01)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    for (const ModelConfiguration& read : read_three_ways(c.input)) EXPECT_EQ(read, c.expected);
  }
}

// In array form a record's values stand in field order without keys, so [0.03, {...}] is alpha and
// then parameter_source. That the same model body is refused from a parsed value is checked in
// RejectedDocumentsNameWhatIsWrong.
TEST(ModelConfiguration, JsonTakesRecordsAsArraysWhereItsFormAllows) {
  const ModelConfiguration hull_white = ModelConfiguration::HullWhite{0.03, fixed_sigma(0.01)};
  // Model bodies as arrays: JSON text only.
  EXPECT_EQ(read_json_text<ModelConfiguration>(R"({"HullWhite":[0.03,{"Fixed":{"sigma":0.01}}]})"), hull_white);
  // One element for a record of two fields: the optional dividend_rate at the end may be left off
  // and reads as nullopt. A HullWhite array that is one short is an error, since neither of its
  // fields is optional.
  EXPECT_EQ(read_json_text<ModelConfiguration>(R"({"BrownianMotion":[{"Fixed":{"volatility":0.2}}]})"),
            ModelConfiguration(ModelConfiguration::BrownianMotion{LognormalParameterSource::fixed({0.2}), std::nullopt}));
  // Parameter records and the calibration records as arrays: both JSON forms.
  const std::string arrays =
      R"({"Lgm":{"lambda":0.1,"parameter_source":{"Calibrated":[{"Cube":["SOFR"]},[["1Y","6M"],null,{"Absolute":0.03}]]}}})";
  // Here the body keeps its keys and the array sits further in: [0.01] stands for {"sigma":0.01}.
  const std::string parameters = R"({"HullWhite":{"alpha":0.03,"parameter_source":{"Fixed":[0.01]}}})";
  for (const ModelConfiguration& read :
       {read_json_text<ModelConfiguration>(arrays), read_json_value<ModelConfiguration>(tree_of(ordered_json::parse(arrays)))}) {
    // The arrays must give the same object as the keyed form. ["SOFR"] is the cube's market_index,
    // and the second array is expiries, tenors and strike, where the null holds the place of
    // tenors so that the strike stays third.
    EXPECT_EQ(read, ModelConfiguration(ModelConfiguration::Lgm{0.1, GaussianParameterSource::calibrated(sofr_cube_basket())}));
  }
  EXPECT_EQ(read_json_text<ModelConfiguration>(parameters), hull_white);
  EXPECT_EQ(read_json_value<ModelConfiguration>(tree_of(ordered_json::parse(parameters))), hull_white);
}

// The output is fixed to the character: fields in order, unset optionals written as null instead
// of left out, and whole doubles with a decimal part, so a lambda of zero is 0.0 and not 0.
TEST(ModelConfiguration, WritesEveryKeyInFieldOrderAndReadsBackEqual) {
  const struct {
    ModelConfiguration model;
    std::string text;
  } cases[] = {
      {ModelConfiguration::HullWhite{0.03, GaussianParameterSource::calibrated(sofr_cube_basket())},
       std::string(R"({"HullWhite":{"alpha":0.03,"parameter_source":{"Calibrated":)") + kCalibrated + "}}}"},
      {ModelConfiguration::BrownianMotion{LognormalParameterSource::fixed({0.2}), std::nullopt},
       R"({"BrownianMotion":{"parameter_source":{"Fixed":{"volatility":0.2}},"dividend_rate":null}})"},
      {ModelConfiguration::BrownianMotion{LognormalParameterSource::fixed({0.2}), 0.01},
       R"({"BrownianMotion":{"parameter_source":{"Fixed":{"volatility":0.2}},"dividend_rate":0.01}})"},
      {ModelConfiguration::Lgm{0.0, fixed_sigma(0.01)}, R"({"Lgm":{"lambda":0.0,"parameter_source":{"Fixed":{"sigma":0.01}}}})"},
      {ModelConfiguration::Lgm{0.1, GaussianParameterSource::calibrated({CalibrationSource::surface(MarketIndexKind::SOFR), {}})},
       R"({"Lgm":{"lambda":0.1,"parameter_source":{"Calibrated":{"source":{"Surface":{"market_index":"SOFR"}},)"
       R"("calibration_basket":{"expiries":null,"tenors":null,"strike":null}}}}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(to_json_text(c.model), c.text);
    // Takes the writer's tree straight to the dict reader with no text in between, so a mismatch
    // here cannot come from formatting or parsing numbers.
    EXPECT_EQ(read_python_value<ModelConfiguration>(write_json(c.model)), c.model);
    // Two of the three ways parse the text with nlohmann first, so the output has to be standard
    // JSON and not merely something the library's own text reader takes.
    for (const ModelConfiguration& read : read_three_ways(to_json_text(c.model))) EXPECT_EQ(read, c.model);
  }
  // Not finite is written as null, which does not read back.
  const ModelConfiguration infinite = ModelConfiguration::HullWhite{std::numeric_limits<double>::infinity(), fixed_sigma(0.01)};
  EXPECT_EQ(to_json_text(infinite), R"({"HullWhite":{"alpha":null,"parameter_source":{"Fixed":{"sigma":0.01}}}})");
  // The column is that of the last letter of null: the opening `{"HullWhite":{` fills columns 1 to
  // 14, `"alpha":` 15 to 22 and null 23 to 26. The path before the message is the variant name
  // followed by the field.
  expect_cv_error(
      [&] { (void)read_json_text<ModelConfiguration>(to_json_text(infinite)); }, CvErrorKind::Deserialization,
      "Deserialization error: field `HullWhite.alpha`: invalid type: null, expected f64 at line 1 column 26");
}

// Debug text has its own conventions apart from JSON: type names before the braces, and Some(...)
// or None for optionals.
TEST(ModelConfiguration, DebugTextNamesEachRecordAndField) {
  EXPECT_EQ(ModelConfiguration(ModelConfiguration::HullWhite{0.03, fixed_sigma(0.01)}).debug_string(),
            "HullWhite { alpha: 0.03, parameter_source: Fixed(GaussianRateModelParameters { sigma: 0.01 }) }");
  // A whole number is used so that a format which drops the fraction shows up: the text must say
  // Some(1.0), not Some(1).
  EXPECT_EQ(ModelConfiguration(ModelConfiguration::BrownianMotion{LognormalParameterSource::fixed({0.2}), 1.0}).debug_string(),
            "BrownianMotion { parameter_source: Fixed(LognormalModelParameters { volatility: 0.2 }), dividend_rate: "
            "Some(1.0) }");
  EXPECT_EQ(ModelConfiguration(ModelConfiguration::BrownianMotion{LognormalParameterSource::fixed({0.2}), std::nullopt})
                .debug_string(),
            "BrownianMotion { parameter_source: Fixed(LognormalModelParameters { volatility: 0.2 }), dividend_rate: None }");
  // The periods that JSON writes as "1Y" and "6M" appear here as records with length and units, so
  // this one case goes through a list, an unset field and a nested variant.
  EXPECT_EQ(ModelConfiguration(ModelConfiguration::Lgm{0.0, GaussianParameterSource::calibrated(sofr_cube_basket())})
                .debug_string(),
            "Lgm { lambda: 0.0, parameter_source: Calibrated(ModelCalibrationConfiguration { source: Cube { "
            "market_index: SOFR }, calibration_basket: CalibrationBasket { expiries: Some([Period { length: 1, units: "
            "Years }, Period { length: 6, units: Months }]), tenors: None, strike: Some(Absolute(0.03)) } }) }");
}

// A row gives a document and the message expected from each reader. Rows with several gaps also
// fix which one is named: an empty HullWhite body lacks both fields and reports alpha, the first
// in field order.
TEST(ModelConfiguration, RejectedDocumentsNameWhatIsWrong) {
  // Valid pieces to splice in, so that a row goes wrong only in the part it is about.
  const std::string fixed = R"({"Fixed":{"sigma":0.01}})";
  const std::string surface = R"({"Surface":{"market_index":"SOFR"}})";
  // The body may be any JSON value and not just an object; one row passes an array.
  const auto hull_white = [&](const std::string& body) { return R"({"HullWhite":)" + body + "}"; };
  const auto calibrated = [&](const std::string& configuration) {
    // Closes the parameter source and the model body, and hull_white adds the last brace. With X
    // as argument the result is {"HullWhite":{"alpha":0.03,"parameter_source":{"Calibrated":X}}}.
    return hull_white(R"({"alpha":0.03,"parameter_source":{"Calibrated":)" + configuration + "}}");
  };
  // The two message columns part where a reader speaks of its own types: a null alpha is a
  // 'NoneType' object to the dict reader and null to the JSON ones.
  const struct {
    std::string input;
    std::string dict;  // the message from a Python dict
    std::string json;  // from a JSON value, and from JSON text before its position; empty: as dict
  } cases[] = {
      {hull_white(R"({"alpha":0.03,"parameter_source":)" + fixed + R"(,"beta":1})"),
       "unknown field `beta`, expected `alpha` or `parameter_source`", ""},
      {hull_white("{}"), "missing field `alpha`", ""},
      {hull_white(R"({"parameter_source":)" + fixed + "}"), "missing field `alpha`", ""},
      {R"({"Lgm":{}})", "missing field `lambda`", ""},
      {R"({"Lgm":{"lambda":0.1}})", "missing field `parameter_source`", ""},
      {R"({"BrownianMotion":{"dividend_rate":0.01}})", "missing field `parameter_source`", ""},
      {R"({"BrownianMotion":{"parameter_source":{"Fixed":{"sigma":0.2}}}})", "unknown field `sigma`, expected `volatility`",
       ""},
      {hull_white(R"({"alpha":0.03,"parameter_source":{"Fixed":{"sigma":0.01,"vol":1}}})"),
       "unknown field `vol`, expected `sigma`", ""},
      {R"("HullWhite")", "invalid type: unit variant, expected struct variant", ""},
      {R"("Vasicek")", "unknown variant `Vasicek`, expected one of `HullWhite`, `BrownianMotion`, `Lgm`", ""},
      {R"({"hullwhite":{}})", "unknown variant `hullwhite`, expected one of `HullWhite`, `BrownianMotion`, `Lgm`", ""},
      {hull_white(R"({"alpha":0.03,"parameter_source":"Fixed"})"), "invalid type: unit variant, expected newtype variant", ""},
      {hull_white(R"({"alpha":0.03,"parameter_source":{"fixed":{"sigma":0.01}}})"),
       "unknown variant `fixed`, expected `Fixed` or `Calibrated`", ""},
      {hull_white(R"({"alpha":null,"parameter_source":)" + fixed + "}"),
       "field `HullWhite.alpha`: unexpected type: 'NoneType' object cannot be converted to 'float'",
       "field `HullWhite.alpha`: invalid type: null, expected f64"},
      {hull_white(R"({"alpha":"0.03","parameter_source":)" + fixed + "}"),
       "field `HullWhite.alpha`: unexpected type: 'str' object cannot be converted to 'float'",
       R"(field `HullWhite.alpha`: invalid type: string "0.03", expected f64)"},
      {R"({"HullWhite":{},"Lgm":{}})", "expected tagged enum dict to have exactly 1 key",
       "invalid value: map, expected map with a single key"},
      {"{}", "expected tagged enum dict to have exactly 1 key", "invalid value: map, expected map with a single key"},
      {"5", "expected either a str or dict for enum", "invalid type: integer `5`, expected string or map"},
      {hull_white(R"([0.03,)" + fixed + "]"),
       "field `HullWhite`: invalid type: sequence, expected a map with the keys `alpha` and `parameter_source`",
       "invalid type: sequence, expected struct variant"},
      // A record's type name is the library's own: a record inside another says what to write.
      {hull_white(R"({"alpha":0.03,"parameter_source":{"Fixed":[]}})"),
       "field `HullWhite.parameter_source.Fixed`: invalid type: sequence, expected a map with the key `sigma`",
       "invalid length 0, expected struct GaussianRateModelParameters with 1 element"},
      {hull_white(R"({"alpha":0.03,"parameter_source":{"Fixed":0.01}})"),
       "field `HullWhite.parameter_source.Fixed`: invalid type: floating point `0.01`, expected a map with the key "
       "`sigma`",
       "field `HullWhite.parameter_source.Fixed`: invalid type: floating point `0.01`, expected a map with the key "
       "`sigma`"},
      {calibrated(R"({"source":)" + surface + R"(,"calibration_basket":null})"),
       "field `HullWhite.parameter_source.Calibrated.calibration_basket`: invalid type: null, expected a map with the "
       "keys `expiries`, `tenors` and `strike`",
       ""},
      {calibrated(R"({"calibration_basket":{}})"), "missing field `source`", ""},
      {calibrated(R"({"source":"Surface"})"), "invalid type: unit variant, expected struct variant", ""},
      {calibrated(R"({"source":{"Surface":{}}})"), "missing field `market_index`", ""},
      {calibrated(R"({"source":{"surface":{"market_index":"SOFR"}}})"),
       "unknown variant `surface`, expected `Surface` or `Cube`", ""},
      {calibrated(R"({"source":)" + surface + R"(,"calibration_basket":{"strikes":[]}})"),
       "unknown field `strikes`, expected one of `expiries`, `tenors`, `strike`", ""},
      {calibrated(R"({"source":)" + surface + R"(,"name":"x"})"),
       "unknown field `name`, expected `source` or `calibration_basket`", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    // Inputs must be well-formed JSON, or parse would throw here before any reader under test had
    // run.
    const ordered_json value = ordered_json::parse(c.input);
    const std::string json = c.json.empty() ? c.dict : c.json;
    // Both value readers get a tree built from the same parsed value, so a difference between
    // their messages comes from the readers and not from the input.
    expect_cv_error([&] { (void)read_python_value<ModelConfiguration>(tree_of(value)); }, CvErrorKind::Deserialization,
                    "Deserialization error: " + c.dict);
    expect_cv_error([&] { (void)read_json_value<ModelConfiguration>(tree_of(value)); }, CvErrorKind::Deserialization,
                    "Deserialization error: " + json);
    // JSON text adds where the reader stopped, when it stopped inside the document; a
    // model body given as an array is text's own form.
    if (c.input.starts_with(R"({"HullWhite":[)")) continue;
    // Written out instead of using expect_cv_error because the position is optional here: the bare
    // message passes, and so does the message followed by a column. The column number itself is
    // not compared; the next test does that.
    try {
      (void)read_json_text<ModelConfiguration>(c.input);
      // Reached only if the reader accepted the document. ADD_FAILURE records this and lets the
      // remaining rows run.
      ADD_FAILURE() << "no error from JSON text";
    } catch (const CvError& e) {
      EXPECT_TRUE(e.detail() == json || e.detail().starts_with(json + " at line 1 column ")) << e.detail();
    }
  }
}

// Columns count from 1 and include the character at which the reader stopped. In
// {"HullWhite":[0.03]} the closing bracket is column 19; with the repeated alpha, 34 is the
// closing quote of the second key; with [0.01,0.02], 62 is the first digit of the surplus element.
TEST(ModelConfiguration, JsonTextReportsPositionsAndItsOwnArrayLengths) {
  const struct {
    const char* input;
    const char* message;
  } cases[] = {
      {R"({"HullWhite":[0.03]})",
       "invalid length 1, expected struct variant ModelConfiguration::HullWhite with 2 elements at line 1 column 19"},
      {R"({"Lgm":[]})", "invalid length 0, expected struct variant ModelConfiguration::Lgm with 2 elements at line 1 column 9"},
      {R"({"HullWhite":{"alpha":0.03,"parameter_source":{"Fixed":[0.01,0.02]}}})", "trailing characters at line 1 column 62"},
      {R"({"HullWhite":{"alpha":0.03,"alpha":0.04}})", "duplicate field `alpha` at line 1 column 34"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    expect_cv_error([&] { (void)read_json_text<ModelConfiguration>(c.input); }, CvErrorKind::Deserialization,
                    std::string("Deserialization error: ") + c.message);
  }
  // The same surplus element seen by the value reader: the whole array is already there, so the
  // error gives its length, 2, instead of a place in the text.
  expect_cv_error(
      [] {
        (void)read_json_value<ModelConfiguration>(
            tree_of(ordered_json::parse(R"({"HullWhite":{"alpha":0.03,"parameter_source":{"Fixed":[0.01,0.02]}}})")));
      },
      CvErrorKind::Deserialization, "Deserialization error: invalid length 2, expected fewer elements in array");
}

}  // namespace
}  // namespace corvane
