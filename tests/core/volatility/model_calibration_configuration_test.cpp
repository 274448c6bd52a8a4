/*
 * Checks the configuration that picks the instruments a model is calibrated to: a source, either a
 * surface or a cube under a market index, and a basket of optional expiries, tenors and strike.
 * The first tests read it from dict-like trees, JSON trees and JSON text, write it back, and pin
 * the debug and error texts. The fixture tests then resolve a configuration against a small store
 * of volatility elements, which turns it into a list of instrument identifiers. Resolution runs in
 * numbered steps, and the step that fails first decides the error, so their order is part of what
 * is tested.
 */
#include "volatility/model_calibration_configuration.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

#include "quotes/quote_details.hpp"
#include "support/expect_cv_error.hpp"
#include "support/json_tree.hpp"
#include "utils/json_text.hpp"
#include "utils/record_reader.hpp"
#include "volatility/interpolated_volatility_cube.hpp"
#include "volatility/interpolated_volatility_surface.hpp"
#include "volatility/volatility_elements.hpp"

namespace corvane {
namespace {

using nlohmann::ordered_json;
using testing::tree_of;

// Periods here are compared with their units, so 12M and 1Y are different values throughout these
// tests, both when read and when used as a filter.
const Period k1Y(1, TimeUnit::Years);
const Period k2Y(2, TimeUnit::Years);

// Sends one document through three readers and expects equal results. The cases also fix the
// defaults: a missing basket, a missing field and a null field mean none, whereas an empty tenor
// list stays an empty list. Order and repeats in a list survive, as in 12M, 1Y, 1Y, and keys may
// come in either order.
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
      // A plain number is an absolute strike, as a trade's strike argument reads it.
      {R"({"source":{"Cube":{"market_index":"SOFR"}},"calibration_basket":{"strike":0.045}})",
       {CalibrationSource::cube(MarketIndexKind::SOFR), {std::nullopt, std::nullopt, Strike::absolute(0.045)}}},
      {R"({"source":{"Cube":{"market_index":"SOFR"}},"calibration_basket":{"strike":-1}})",
       {CalibrationSource::cube(MarketIndexKind::SOFR), {std::nullopt, std::nullopt, Strike::absolute(-1.0)}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    // The ordered type keeps the document's key order, so a basket written ahead of its source
    // reaches the tree readers in that order too.
    const ordered_json value = ordered_json::parse(c.input);
    EXPECT_EQ(read_python_value<ModelCalibrationConfiguration>(tree_of(value)), c.expected);
    EXPECT_EQ(read_json_value<ModelCalibrationConfiguration>(tree_of(value)), c.expected);
    EXPECT_EQ(read_json_text<ModelCalibrationConfiguration>(c.input), c.expected);
  }
}

// Arrays are read by position: source then basket at the top, and expiries, tenors, strike inside
// the basket. The basket may stop early and its remaining fields become none, but the outer array
// must hold both elements.
TEST(ModelCalibrationConfiguration, JsonTakesEachRecordAsAnArrayOfItsFields) {
  const ModelCalibrationConfiguration expected{CalibrationSource::cube(MarketIndexKind::SOFR),
                                               {std::vector<Period>{k1Y}, std::nullopt, std::nullopt}};
  // Both texts mean the same: the first stops after the expiries and gives the source as an array
  // as well, while the second keys the source by name and spells out the two nulls.
  for (const std::string text : {R"([{"Cube":["SOFR"]},[["1Y"]]])", R"([{"Cube":{"market_index":"SOFR"}},[["1Y"],null,null]])"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(read_json_text<ModelCalibrationConfiguration>(text), expected);
    EXPECT_EQ(read_json_value<ModelCalibrationConfiguration>(tree_of(ordered_json::parse(text))), expected);
  }
  // An empty array is a valid basket with no filter set, unlike an empty array for the whole
  // configuration, which is rejected below.
  EXPECT_EQ(read_json_text<ModelCalibrationConfiguration>(R"([{"Surface":["SOFR"]},[]])"),
            (ModelCalibrationConfiguration{CalibrationSource::surface(MarketIndexKind::SOFR), {}}));
  // The two columns of messages differ because a tree has no text positions. Reading the text adds
  // the line and column where it stopped, for instance column 11, the bracket that closes the
  // empty Cube array. With a fourth basket element the wording differs as well: the tree reader
  // counts 4 elements, while the text reader stops at column 38, the extra 1.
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

// Unset basket fields are written as null instead of being left out, so the output has the same
// keys whatever is set, and reading those nulls gives none again.
TEST(ModelCalibrationConfiguration, WritesEveryKeyAndReadsBackEqual) {
  const ModelCalibrationConfiguration bare{CalibrationSource::surface(MarketIndexKind::SOFR), {}};
  EXPECT_EQ(json_dump(write_json(bare)),
            R"({"source":{"Surface":{"market_index":"SOFR"}},"calibration_basket":{"expiries":null,"tenors":null,"strike":null}})");
  // This one sets every field, with an index that is itself written as a tagged object and an
  // expiry of 18M that must keep its unit of months.
  const ModelCalibrationConfiguration full{CalibrationSource::cube(MarketIndex::equity("ACME")),
                                           {std::vector<Period>{k1Y, Period(18, TimeUnit::Months)}, std::vector<Period>{k2Y},
                                            Strike::relative(0.005)}};
  EXPECT_EQ(json_dump(write_json(full)),
            R"({"source":{"Cube":{"market_index":{"Equity":"ACME"}}},"calibration_basket":{"expiries":["1Y","18M"],)"
            R"("tenors":["2Y"],"strike":{"Relative":0.005}}})");
  // The written tree goes straight to the dict reader, and its dumped text to the text reader, so
  // a change to the written form has to be matched in both.
  for (const ModelCalibrationConfiguration& c : {bare, full}) {
    EXPECT_EQ(read_python_value<ModelCalibrationConfiguration>(write_json(c)), c);
    EXPECT_EQ(read_json_text<ModelCalibrationConfiguration>(json_dump(write_json(c))), c);
  }
}

// The debug text tells an absent list from an empty one: tenors that were never set print None,
// and an empty list prints Some([]).
TEST(ModelCalibrationConfiguration, DebugTextShowsEveryField) {
  const ModelCalibrationConfiguration c{CalibrationSource::cube(MarketIndexKind::SOFR),
                                        {std::vector<Period>{k1Y, k2Y}, std::nullopt, std::nullopt}};
  EXPECT_EQ(c.debug_string(),
            "ModelCalibrationConfiguration { source: Cube { market_index: SOFR }, calibration_basket: CalibrationBasket { "
            "expiries: Some([Period { length: 1, units: Years }, Period { length: 2, units: Years }]), tenors: None, "
            "strike: None } }");
  // The strike keeps its decimal point, so 1.0 prints as 1.0 and not as 1.
  EXPECT_EQ(CalibrationBasket({std::nullopt, std::vector<Period>{}, Strike::absolute(1.0)}).debug_string(),
            "CalibrationBasket { expiries: None, tenors: Some([]), strike: Some(Absolute(1.0)) }");
  EXPECT_EQ(CalibrationSource::surface(MarketIndex::equity("ACME")).debug_string(),
            "Surface { market_index: Equity(\"ACME\") }");
}

// Wrong types are reported with the dotted path to the field, such as source.Surface, whereas
// missing fields and unknown names are reported without a path. A null basket is an error although
// a missing one is accepted.
TEST(ModelCalibrationConfiguration, RejectedDocumentsNameWhatIsWrong) {
  const struct {
    const char* input;
    // Text expected from the dict reader, without the common prefix that the loop adds.
    std::string dict;
    std::string json;  // empty: as dict
  } cases[] = {
      {R"({"calibration_basket":{}})", "missing field `source`", ""},
      {R"({"source":{"Surface":{"market_index":"SOFR"}},"calibration_basket":null})",
       "field `calibration_basket`: invalid type: null, expected a map with the keys `expiries`, `tenors` and `strike`",
       ""},
      {R"({"source":null})", "field `source`: expected either a str or dict for enum",
       "field `source`: invalid type: null, expected string or map"},
      {R"({"source":"Surface"})", "invalid type: unit variant, expected struct variant", ""},
      {R"({"source":{"Surface":null}})",
       "field `source.Surface`: invalid type: null, expected a map with the key `market_index`", ""},
      {R"({"source":{"Surface":{"market_index":"SOFR"},"Cube":{"market_index":"SOFR"}}})",
       "field `source`: expected tagged enum dict to have exactly 1 key",
       "field `source`: invalid value: map, expected map with a single key"},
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
      {R"({"source":{"Cube":{"market_index":"SOFR"}},"calibration_basket":{"strike":{"Atm":5}}})",
       "invalid type: integer `5`, expected unit", ""},
      {R"({"source":{"Cube":{"market_index":"SOFR"}},"calibration_basket":{"strike":true}})",
       "field `calibration_basket.strike`: expected either a str or dict for enum",
       "field `calibration_basket.strike`: invalid type: boolean `true`, expected string or map"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    // Each input is well-formed JSON, so the failures come from the record readers and not from
    // this parse.
    const ordered_json value = ordered_json::parse(c.input);
    expect_cv_error([&] { (void)read_python_value<ModelCalibrationConfiguration>(tree_of(value)); },
                    CvErrorKind::Deserialization, "Deserialization error: " + c.dict);
    // The two readers word a failure differently in three of the cases: a null source, a source
    // with two keys and a boolean strike. The other cases leave json empty and share the dict
    // text.
    expect_cv_error([&] { (void)read_json_value<ModelCalibrationConfiguration>(tree_of(value)); },
                    CvErrorKind::Deserialization, "Deserialization error: " + (c.json.empty() ? c.dict : c.json));
  }
}

// A SOFR cube and a TermSOFR3m caplet surface whose calibration identifiers each case sets;
// the nodes are the same throughout, since resolution reads only the identifiers.
class ResolveInstrumentIds : public ::testing::Test {
 protected:
  // Builds an identifier with the expiry ahead of the swap tenor: swaption("1Y", "5Y") gives
  // Swaption_USD_SOFR_1Y_5Y_Absolute_0.04_Black. Passing another index makes a quote that does not
  // belong to the source.
  static std::string swaption(const std::string& expiry, const std::string& tenor, const std::string& strike = "0.04",
                              const std::string& index = "SOFR") {
    return "Swaption_USD_" + index + "_" + expiry + "_" + tenor + "_Absolute_" + strike + "_Black";
  }
  // Here the index tenor comes first and the expiry second, the reverse of a swaption. So
  // caplet("3M", "1Y") is a 1Y expiry on a 3M index tenor, and swapping the arguments would still
  // give a plausible identifier.
  static std::string caplet(const std::string& index_tenor, const std::string& expiry) {
    return "CapletFloorlet_USD_TermSOFR3m_" + index_tenor + "_" + expiry + "_Absolute_0.04_Straddle_Black";
  }

  // `ids` of none leaves the source without identifiers.
  VolatilityElementsView store(const std::optional<std::vector<std::string>>& cube_ids,
                               const std::optional<std::vector<std::string>>& surface_ids = std::nullopt) {
    const Date today(2025, 1, 15);
    VolatilityCubeNodes cube_nodes;
    cube_nodes[k1Y][Period(5, TimeUnit::Years)] = {{F64Key(0.04), Dual(0.2)}};
    InterpolatedVolatilityCube cube(MarketIndexKind::SOFR, cube_nodes, today, VolatilityType::Black,
                                    ExtrapolationPolicy::Flat, SmileType::Strike);
    // The test is on the optional and not on the list, so an empty list is still attached.
    // Resolution treats the two differently: no identifiers is an invalid value, while an empty
    // list ends as a basket without matches.
    if (cube_ids) cube = std::move(cube).with_calibration_instrument_ids(*cube_ids);
    VolatilitySurfaceNodes surface_nodes;
    surface_nodes[k1Y] = {{F64Key(0.04), Dual(0.2)}};
    InterpolatedVolatilitySurface surface(MarketIndexKind::TermSOFR3m, surface_nodes, today, VolatilityType::Black,
                                          ExtrapolationPolicy::Flat, SmileType::Strike);
    if (surface_ids) surface = std::move(surface).with_calibration_instrument_ids(*surface_ids);
    // A test may call this several times, as the loop over cases does. Emplacing under a key
    // already present would keep the old element, so the earlier contents have to go first.
    cubes_.clear();
    surfaces_.clear();
    // The cube is stored under SOFR and the surface under TermSOFR3m, with no index in common.
    // That is why asking for a SOFR surface fails in the first case even though a SOFR cube
    // exists.
    cubes_.emplace(MarketIndexKind::SOFR,
                   VolatilityCubeElement(MarketIndexKind::SOFR, std::make_shared<InterpolatedVolatilityCube>(cube)));
    surfaces_.emplace(MarketIndexKind::TermSOFR3m,
                      VolatilitySurfaceElement(MarketIndexKind::TermSOFR3m,
                                               std::make_shared<InterpolatedVolatilitySurface>(surface)));
    return {surfaces_, cubes_};
  }

  // These are members and not locals of store, so the containers behind a returned view still
  // exist while the test resolves against it. The next call to store replaces their contents.
  VolatilitySurfaceElements surfaces_;
  VolatilityCubeElements cubes_;
};

// The number in a case's name is the step it exercises. Steps 1 to 3 look up the source, require
// identifiers and check the index of each one, even of those the filters would drop. Steps 4 and 5
// require each requested expiry, then each requested tenor, to occur somewhere in the source. Step
// 6 filters, 7 refuses an empty result, 8 and 9 require each requested expiry and tenor to survive
// the other filter, and 10 returns the list.
TEST_F(ResolveInstrumentIds, EachStepSelectsOrFailsWithItsOwnMessage) {
  const Period k5Y(5, TimeUnit::Years);
  const Period k10Y(10, TimeUnit::Years);
  using Periods = std::optional<std::vector<Period>>;
  // 1Y into 5Y twice (two strikes), 1Y into 10Y, 2Y into 10Y, in this (node) order.
  const std::vector<std::string> grid = {swaption("1Y", "5Y", "0.03"), swaption("1Y", "5Y"), swaption("1Y", "10Y"),
                                         swaption("2Y", "10Y")};
  // An argument of {} is an empty optional and means no filter. A filter that admits nothing must
  // be spelled as an explicit empty vector inside Periods, as the empty expiry list of step 7
  // does.
  const auto cube = [](Periods expiries, Periods tenors, std::optional<Strike> strike = std::nullopt) {
    return ModelCalibrationConfiguration{CalibrationSource::cube(MarketIndexKind::SOFR),
                                         {std::move(expiries), std::move(tenors), std::move(strike)}};
  };
  const ModelCalibrationConfiguration all = cube(std::nullopt, std::nullopt);
  // Two cases show why steps 8 and 9 exist. With expiries 1Y and 2Y and tenor 5Y, the filter keeps
  // the two 1Y into 5Y quotes, so the result is not empty, yet 2Y would vanish silently because it
  // is quoted into 10Y alone. With expiry 2Y and tenors 5Y and 10Y, one quote survives and 5Y is
  // the request left without a match.
  const struct {
    const char* name;
    std::optional<std::vector<std::string>> cube_ids;
    ModelCalibrationConfiguration configuration;
    std::vector<std::string> expected;  // when no error
    // Used just when error is set; the successful cases fill it with NotFound, which is never
    // compared.
    CvErrorKind kind;
    std::string error;
  } cases[] = {
      {"1: no surface under the index", grid,
       {CalibrationSource::surface(MarketIndexKind::SOFR), {}}, {}, CvErrorKind::NotFound,
       "Not found error: Volatility surface not found for index SOFR"},
      {"1: no cube under the index", grid, {CalibrationSource::cube(MarketIndexKind::ESTR), {}}, {},
       CvErrorKind::NotFound, "Not found error: Volatility cube not found for index ESTR"},
      {"2: no identifiers attached", std::nullopt, all, {}, CvErrorKind::InvalidValue,
       "Invalid value error: Calibration source has no instrument identifiers. Construct it with a volatility builder "
       "or attach calibration instrument identifiers"},
      {"3: an identifier of another index, though filtered out",
       std::vector<std::string>{swaption("1Y", "5Y"), swaption("2Y", "5Y", "0.04", "ESTR")}, cube(Periods{{k1Y}}, {}),
       {}, CvErrorKind::InvalidValue,
       "Invalid value error: Calibration instrument " + swaption("2Y", "5Y", "0.04", "ESTR") +
           " is a quote on ESTR, not on SOFR, the index of its calibration source: name quotes on SOFR only, or "
           "calibrate from a source on ESTR"},
      {"3: an identifier of no index", std::vector<std::string>{"FxForward_EURUSD_1Y_AnchorForwardPoints"}, all, {},
       CvErrorKind::InvalidValue,
       "Invalid value error: Calibration instrument FxForward_EURUSD_1Y_AnchorForwardPoints names no market index, so "
       "it is no quote on SOFR, the index of its calibration source: name quotes on SOFR only"},
      {"4: 12M is not 1Y", grid, cube(Periods{{Period(12, TimeUnit::Months)}}, {}), {}, CvErrorKind::NotFound,
       "Not found error: Calibration basket requests expiry 12M, but the source volatility market contains no "
       "instrument at that expiry"},
      {"4 before 5", grid, cube(Periods{{k1Y, Period(3, TimeUnit::Years)}}, Periods{{Period(7, TimeUnit::Years)}}), {},
       CvErrorKind::NotFound,
       "Not found error: Calibration basket requests expiry 3Y, but the source volatility market contains no "
       "instrument at that expiry"},
      {"5: a tenor the source lacks", grid, cube({}, Periods{{k10Y, Period(7, TimeUnit::Years)}}), {},
       CvErrorKind::NotFound,
       "Not found error: Calibration basket requests tenor 7Y, but the source volatility market contains no "
       "instrument with that tenor"},
      {"6, 10: the default basket keeps all, repeats too", std::vector<std::string>{grid[1], grid[0], grid[1]}, all,
       {grid[1], grid[0], grid[1]}, CvErrorKind::NotFound, ""},
      {"6, 10: one filter, source order, basket repeats and strike change nothing", grid,
       cube(Periods{{k1Y, k1Y}}, {}, Strike::absolute(0.05)), {grid[0], grid[1], grid[2]}, CvErrorKind::NotFound, ""},
      {"6, 10: both filters keep the source order", grid, cube(Periods{{Period(2, TimeUnit::Years), k1Y}}, Periods{{k10Y}}),
       {grid[2], grid[3]}, CvErrorKind::NotFound, ""},
      {"7: an empty expiry list admits nothing", grid, cube(Periods{std::vector<Period>{}}, {}), {},
       CvErrorKind::NotFound,
       "Not found error: Calibration basket has no instruments matching the requested expiry and tenor filters"},
      {"7: an empty source", std::vector<std::string>{}, all, {}, CvErrorKind::NotFound,
       "Not found error: Calibration basket has no instruments matching the requested expiry and tenor filters"},
      {"8: an expiry only at tenors filtered out", grid, cube(Periods{{k1Y, Period(2, TimeUnit::Years)}}, Periods{{k5Y}}),
       {}, CvErrorKind::NotFound,
       "Not found error: Calibration expiry 2Y has no instrument matching the requested tenor filter"},
      {"9: a tenor only at expiries filtered out", grid, cube(Periods{{Period(2, TimeUnit::Years)}}, Periods{{k5Y, k10Y}}),
       {}, CvErrorKind::NotFound,
       "Not found error: Calibration tenor 5Y has no instrument matching the requested expiry filter"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The store is rebuilt for each case, so identifiers attached for one do not carry over to the
    // next.
    const VolatilityElementsView elements = store(c.cube_ids);
    if (c.error.empty()) {
      // Comparing whole vectors pins the order and the repeats as well. The result follows the
      // source's order, not the basket's: asking for 2Y then 1Y into 10Y still returns the 1Y
      // quote first.
      EXPECT_EQ(c.configuration.resolve_instrument_ids(elements), c.expected);
    } else {
      expect_cv_error([&] { (void)c.configuration.resolve_instrument_ids(elements); }, c.kind, c.error);
    }
  }
}

// The expected text is taken from the parser at run time, so rewording its message does not break
// this test, while wrapping it in further text during resolution would.
TEST_F(ResolveInstrumentIds, AnIdentifierThatDoesNotParseFailsWithTheParsersOwnError) {
  // Stops after the expiry, with no tenor, strike or volatility type.
  const std::string bad = "Swaption_USD_SOFR_1Y";
  std::string parser_text;
  try {
    (void)QuoteDetails::parse(bad, U'_');
  } catch (const CvError& e) {
    parser_text = e.text();
  }
  // Guards the comparison below: had the parser accepted the identifier, the text would still be
  // empty and there would be nothing to compare with.
  ASSERT_FALSE(parser_text.empty());
  const ModelCalibrationConfiguration all{CalibrationSource::cube(MarketIndexKind::SOFR), {}};
  // The good identifier comes first, so the error has to come from reading on to the second one.
  const VolatilityElementsView elements = store(std::vector<std::string>{swaption("1Y", "5Y"), bad});
  try {
    (void)all.resolve_instrument_ids(elements);
    // Reached when nothing was thrown; without it the test would pass although no error came.
    ADD_FAILURE() << "no error";
  } catch (const CvError& e) {
    EXPECT_EQ(e.text(), parser_text);
  }
}

// On a surface the basket's tenors filter by the tenor of the index, where on a cube they filter
// by the swap tenor.
TEST_F(ResolveInstrumentIds, ASurfaceMatchesTenorsAgainstTheIndexTenor) {
  const ModelCalibrationConfiguration three_months{
      CalibrationSource::surface(MarketIndexKind::TermSOFR3m),
      {std::nullopt, std::vector<Period>{Period(3, TimeUnit::Months)}, std::nullopt}};
  // The 3M filter keeps the first and third of these, at expiries 1Y and 2Y, and drops the 6M one.
  const std::vector<std::string> caplets = {caplet("3M", "1Y"), caplet("6M", "1Y"), caplet("3M", "2Y")};
  EXPECT_EQ(three_months.resolve_instrument_ids(store(std::nullopt, caplets)),
            (std::vector<std::string>{caplets[0], caplets[2]}));
  // A swaption quote carries a swap tenor but no index tenor: on a surface no tenor matches.
  const ModelCalibrationConfiguration five_years{
      CalibrationSource::surface(MarketIndexKind::TermSOFR3m),
      {std::nullopt, std::vector<Period>{Period(5, TimeUnit::Years)}, std::nullopt}};
  // The swaption names TermSOFR3m, the surface's own index, so it passes the index check and the
  // failure comes from the tenor step.
  expect_cv_error(
      [&] {
        (void)five_years.resolve_instrument_ids(
            store(std::nullopt, std::vector<std::string>{swaption("1Y", "5Y", "0.04", "TermSOFR3m")}));
      },
      CvErrorKind::NotFound,
      "Not found error: Calibration basket requests tenor 5Y, but the source volatility market contains no instrument "
      "with that tenor");
}

}  // namespace
}  // namespace corvane
