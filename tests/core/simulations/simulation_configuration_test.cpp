/*
 * Checks that a simulation configuration is read from JSON trees and written back without loss.
 * Input text is parsed, turned into a tree and handed to the Python-value reader, the JSON-value
 * reader or both, and the result is compared with a record built directly in C++. The cases cover
 * the keyed form with defaults, the positional array form, the exact error texts, and round trips
 * through the writers. Most of them share one Hull-White model, held once as JSON text and once as
 * a C++ value, and the two must stay in step.
 */
#include "simulations/simulation_configuration.hpp"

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
namespace simulation_configuration_test {

using nlohmann::ordered_json;
using testing::tree_of;

// Spliced into larger JSON texts, so it must remain a complete object. Its 0.03 and 0.01 are
// repeated in hull_white_sofr; changing one side alone breaks the comparisons.
const char* const kHullWhite = R"({"HullWhite":{"alpha":0.03,"parameter_source":{"Fixed":{"sigma":0.01}}}})";

// Monthly and Actual365 are fixed here because they are what the readers must supply when the
// input leaves out the frequency and day counter.
SimulationConfiguration hull_white_sofr(std::uint64_t n_paths, std::uint64_t seed, Period horizon) {
  return {MarketIndexKind::SOFR,
          ModelConfiguration::HullWhite{0.03, GaussianParameterSource::fixed({0.01})},
          n_paths,
          seed,
          horizon,
          Frequency::Monthly,
          DayCounter::Actual365};
}

TEST(SimulationConfiguration, ReadsFromDictsAndJsonValuesWithDefaults) {
  const struct {
    std::string input;
    // The first case gives only the index, model and horizon, so 1000 paths and seed 42 here are
    // the expected defaults.
    SimulationConfiguration expected;
  } cases[] = {
      {std::string(R"({"market_index":"SOFR","model":)") + kHullWhite + R"(,"horizon":"2Y"})",
       hull_white_sofr(1000, 42, Period(2, TimeUnit::Years))},
      // Keys in any order; one the record does not know is ignored, whatever its value.
      {std::string(R"({"horizon":"1Y6M","seed":7,"comment":{"any":[1,2]},"n_paths":500,"model":)") + kHullWhite +
           R"(,"market_index":"SOFR"})",
       hull_white_sofr(500, 7, Period::parse("1Y6M"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    // ordered_json keeps keys as written, so the shuffled case really reaches the readers out of
    // field order.
    const ordered_json value = ordered_json::parse(c.input);
    EXPECT_EQ(read_python_value<SimulationConfiguration>(tree_of(value)), c.expected);
    EXPECT_EQ(read_json_value<SimulationConfiguration>(tree_of(value)), c.expected);
  }
  // Every key given.
  const ordered_json full = ordered_json::parse(
      std::string(R"({"market_index":{"Equity":"ACME"},"model":{"BrownianMotion":{"parameter_source":{"Fixed":{"volatility":0.2}},"dividend_rate":0.01}},)") +
      R"("n_paths":3,"seed":18446744073709551615,"horizon":"6M","frequency":"Weekly","day_counter":"Actual360"})");
  const SimulationConfiguration read = read_python_value<SimulationConfiguration>(tree_of(full));
  EXPECT_EQ(read.market_index, MarketIndex::equity("ACME"));
  // 18446744073709551615 is 2^64 - 1; a detour through a signed integer or a double would lose it.
  EXPECT_EQ(read.seed, UINT64_MAX);
  EXPECT_EQ(read.frequency, Frequency::Weekly);
  EXPECT_EQ(read.day_counter, DayCounter(DayCounter::Actual360));
}

// Position alone identifies a value here, so the path count and seed cannot be skipped to reach
// the horizon. Only the last two of the seven may be left off: five values read with defaults,
// while four are refused in ReadErrors.
TEST(SimulationConfiguration, JsonArrayFormTakesTheValuesInFieldOrder) {
  const auto value = [](const std::string& text) { return tree_of(ordered_json::parse(text)); };
  EXPECT_EQ(read_json_value<SimulationConfiguration>(value(std::string(R"(["SOFR",)") + kHullWhite + R"(,500,7,"2Y"])")),
            hull_white_sofr(500, 7, Period(2, TimeUnit::Years)));
  // Both trailing values differ from the defaults, so a reader that ignored them would fail the
  // comparison.
  SimulationConfiguration quarterly = hull_white_sofr(500, 7, Period(2, TimeUnit::Years));
  quarterly.frequency = Frequency::Quarterly;
  quarterly.day_counter = DayCounter::Actual360;
  EXPECT_EQ(read_json_value<SimulationConfiguration>(
                value(std::string(R"(["SOFR",)") + kHullWhite + R"(,500,7,"2Y","Quarterly","Actual360"])")),
            quarterly);
  // A list of configurations is an array of records.
  const auto list = read_json_value<std::vector<SimulationConfiguration>>(
      value(std::string(R"([["SOFR",)") + kHullWhite + R"(,500,7,"2Y"],{"market_index":"SOFR","model":)" + kHullWhite +
            R"(,"horizon":"3M"}])"));
  // Stops the test on a wrong size, before list[1] could index past the end.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].horizon, Period(3, TimeUnit::Months));
}

// Where several fields are missing, the first in field order is named: with only a horizon given,
// the error is about `market_index`, not `model`. A null `n_paths` is an error although the field
// has a default, since only an absent key takes it.
TEST(SimulationConfiguration, ReadErrors) {
  const std::string model = kHullWhite;
  const struct {
    std::string input;
    std::string text;
  } cases[] = {
      {R"({"market_index":"SOFR","model":)" + model + "}", "missing field `horizon`"},
      {R"({"horizon":"1Y"})", "missing field `market_index`"},
      {R"({"market_index":"SOFR","horizon":"1Y"})", "missing field `model`"},
      {R"(["SOFR",)" + model + R"(,500,7])", "invalid length 4, expected struct SimulationConfiguration with 7 elements"},
      {R"(["SOFR"])", "invalid length 1, expected struct SimulationConfiguration with 7 elements"},
      {R"(["SOFR",)" + model + R"(,500,7,"2Y","Monthly","Actual365",1])",
       "invalid length 8, expected fewer elements in array"},
      {"5", "invalid type: integer `5`, expected struct SimulationConfiguration"},
      {R"({"market_index":"SOFR","model":)" + model + R"(,"horizon":"1Y","n_paths":-1})",
       "field `n_paths`: invalid value: integer `-1`, expected a non-negative integer"},
      {R"({"market_index":"SOFR","model":)" + model + R"(,"horizon":"1Y","n_paths":null})",
       "field `n_paths`: invalid type: null, expected a non-negative integer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    // The common prefix is added here, so the table holds just the part that differs between
    // cases.
    expect_cv_error([&] { (void)read_json_value<SimulationConfiguration>(tree_of(ordered_json::parse(c.input))); },
                    CvErrorKind::Deserialization, "Deserialization error: " + c.text);
  }
}

// Comparing the whole text pins the key order and shows that values equal to the defaults are
// still written out.
TEST(SimulationConfiguration, WritersGiveEveryKeyInFieldOrderAndReadBack) {
  const SimulationConfiguration c = hull_white_sofr(1000, 42, Period(2, TimeUnit::Years));
  EXPECT_EQ(to_json_text(c), std::string(R"({"market_index":"SOFR","model":)") + kHullWhite +
                                 R"(,"n_paths":1000,"seed":42,"horizon":"2Y","frequency":"Monthly","day_counter":"Actual365"})");
  // Takes the branches the first record does not: an equity index, a calibrated source with an
  // empty second member, the largest path count, a zero seed and a horizon in two units.
  SimulationConfiguration calibrated{
      MarketIndex::equity("ACME"),
      ModelConfiguration::BrownianMotion{
          LognormalParameterSource::calibrated({CalibrationSource::surface(MarketIndex::equity("ACME")), {}}), 0.02},
      UINT64_MAX,
      0,
      Period::parse("1Y6M"),
      Frequency::Weekly,
      DayCounter::Actual360};
  // Each record makes two trips, one through the tree from write_json and one through text that is
  // parsed again, so a loss in either route shows up.
  for (const SimulationConfiguration& original : {c, calibrated}) {
    EXPECT_EQ(read_python_value<SimulationConfiguration>(write_json(original)), original);
    EXPECT_EQ(read_json_value<SimulationConfiguration>(parse_json_text(to_json_text(original))), original);
  }
}

}  // namespace simulation_configuration_test
}  // namespace
}  // namespace corvane
