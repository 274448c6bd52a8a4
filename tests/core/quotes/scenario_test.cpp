/*
 * Checks how a scenario picks quotes by target and shifts their levels in a store. Most tests
 * start from the same five-quote store, apply one or more scenarios, and compare levels exactly
 * with the arithmetic written out. Applying changes the store it is given and returns the number
 * of quotes moved, so tests that need the old levels work on a copy or rebuild the store. The last
 * test reads scenarios from records.
 */
#include "quotes/scenario.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "quotes/quote_store.hpp"
#include "support/expect_cv_error.hpp"
#include "support/json_tree.hpp"
#include "utils/record_reader.hpp"

namespace corvane {
namespace {

using testing::tree_of;

// Each call builds an equal store, so a fresh one serves as the reference for what must not
// change.
QuoteStore small_store() {
  QuoteStore store(Date(2025, 1, 15));
  store.add_quote({QuoteDetails::parse("OIS_USD_SOFR_1Y"), {0.05, 0.049, 0.051}});
  store.add_quote({QuoteDetails::parse("OIS_USD_SOFR_2Y_Annual_Annual"), {0.04, {}, {}}});
  // SOFRCompounded begins with SOFR, so a plain substring match would wrongly select this quote.
  store.add_quote({QuoteDetails::parse("OIS_USD_SOFRCompounded_1Y"), {0.03, {}, {}}});
  store.add_quote({QuoteDetails::parse("Swap_EUR_EURIBOR6m_1Y"), {0.02, {}, {}}});
  store.add_quote({QuoteDetails::parse("Swaption_USD_SOFR_1Y_5Y_ATM_Normal"), {0.20, {}, {}}});
  return store;
}

TEST(Scenario, TargetsSelectByWholeSegmentsInAnyOrder) {
  // The target is split at underscores and each segment must equal a whole segment of the
  // identifier. USD_Swaption thus matches although the identifier has the two the other way round,
  // while 1Y does not match 10Y, and case counts.
  const struct {
    const char* target;
    const char* identifier;
    bool selected;
  } cases[] = {
      {"SOFR", "OIS_USD_SOFR_1Y", true},
      {"SOFR", "OIS_USD_SOFRCompounded_1Y", false},
      {"sofr", "OIS_USD_SOFR_1Y", false},
      {"USD_Swaption", "Swaption_USD_SOFR_1Y_5Y_ATM_Normal", true},
      {"OIS_USD_SOFR_1Y", "OIS_USD_SOFR_1Y_Annual", true},
      {"OIS_USD_SOFR_1Y", "OIS_USD_SOFR_10Y", false},
      {"OIS__SOFR", "OIS__SOFR", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.target) + " / " + c.identifier);
    EXPECT_EQ(Scenario(c.target, 0.0, ScenarioType::Absolute).matches(c.identifier), c.selected);
  }
}

TEST(Scenario, ARelativeShockOnAPartialTargetMovesExactlyTheMatchingQuotesOfACopy) {
  const QuoteStore original = small_store();
  QuoteStore shocked = original;
  // The three are both SOFR OIS and the swaption; one has a single level, and its absent levels
  // must stay absent.
  EXPECT_EQ(Scenario("USD_SOFR", 0.10, ScenarioType::Relative).apply(shocked), 3u);
  EXPECT_EQ(shocked.quote("OIS_USD_SOFR_1Y")->levels, (QuoteLevels{0.05 * 1.1, 0.049 * 1.1, 0.051 * 1.1}));
  EXPECT_EQ(shocked.quote("OIS_USD_SOFR_2Y_Annual_Annual")->levels, (QuoteLevels{0.04 * 1.1, {}, {}}));
  EXPECT_EQ(shocked.quote("Swaption_USD_SOFR_1Y_5Y_ATM_Normal")->levels.mid, 0.20 * 1.1);
  EXPECT_EQ(shocked.quote("OIS_USD_SOFRCompounded_1Y")->levels, original.quote("OIS_USD_SOFRCompounded_1Y")->levels);
  EXPECT_EQ(shocked.quote("Swap_EUR_EURIBOR6m_1Y")->levels, original.quote("Swap_EUR_EURIBOR6m_1Y")->levels);
  // Compared with a newly built store, this shows that the copy shares no levels with its source.
  EXPECT_EQ(original, small_store());
}

TEST(Scenario, SuccessiveScenariosCompound) {
  QuoteStore store = small_store();
  EXPECT_EQ(Scenario("OIS_USD_SOFR_1Y", 0.0001, ScenarioType::Absolute).apply(store), 1u);
  EXPECT_EQ(Scenario("OIS_USD_SOFR_1Y", 0.5, ScenarioType::Relative).apply(store), 1u);
  // The second shock acts on the already shifted level: (0.05 + 0.0001) * 1.5 = 0.07515, where the
  // reverse order would give 0.0751.
  EXPECT_EQ(store.quote("OIS_USD_SOFR_1Y")->levels.mid, (0.05 + 0.0001) * 1.5);
}

TEST(Scenario, NothingSelectedOrANonFiniteShockLeavesTheStoreAsItWas) {
  QuoteStore store = small_store();
  expect_cv_error([&] { (void)Scenario("JPY", 0.01, ScenarioType::Absolute).apply(store); }, CvErrorKind::NotFound,
                  "Not found error: Scenario target 'JPY' matched no quotes in the store");
  // SOFR does match quotes here, so the error can only come from the shock.
  expect_cv_error([&] { (void)Scenario("SOFR", std::nan(""), ScenarioType::Absolute).apply(store); },
                  CvErrorKind::InvalidValue,
                  "Invalid value error: Scenario shock for target 'SOFR' must be a finite number, got NaN");
  EXPECT_EQ(store, small_store());
}

TEST(Scenario, RecordNeedsAllThreeKeys) {
  // The keys come in another order, with an unknown key x to be ignored and an integer shock to be
  // read as 1.0.
  const auto dict = nlohmann::ordered_json::parse(R"({"shock": 1, "scenario_type": "Relative", "target": "SOFR", "x": 0})");
  EXPECT_EQ(read_python_value<Scenario>(tree_of(dict)), Scenario("SOFR", 1.0, ScenarioType::Relative));
  const struct {
    const char* json;
    const char* text;
  } bad[] = {
      {R"({"target": "SOFR", "shock": 0.1})", "Deserialization error: missing field `scenario_type`"},
      {R"({"target": "SOFR", "shock": 0.1, "scenario_type": "relative"})",
       "Deserialization error: unknown variant `relative`, expected `Absolute` or `Relative`"},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.json);
    try {
      (void)read_python_value<Scenario>(tree_of(nlohmann::ordered_json::parse(c.json)));
      ADD_FAILURE();
    } catch (const CvError& e) {
      EXPECT_EQ(e.text(), c.text);
    }
  }
}

}  // namespace
}  // namespace corvane
