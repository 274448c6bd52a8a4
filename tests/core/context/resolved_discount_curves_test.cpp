/*
 * Compares two routes to the same set of discount curves on the example market. One route calls
 * the multi-curve bootstrapper directly on the quotes; the other first resolves configurations and
 * quotes into a ResolvedDiscountCurves and then bootstraps from that. Results must agree exactly,
 * down to the sensitivities. A last test looks at how a dependent curve shares quote labels with
 * the curve it was solved over.
 */
#include "context/resolved_discount_curves.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "quotes/quote_store.hpp"
#include "quotes/quote_store_records.hpp"
#include "rates/ad_curve_element.hpp"
#include "rates/bootstrapping/multi_curve_bootstrapper.hpp"
#include "support/example_files.hpp"
#include "utils/label_table.hpp"
#include "utils/record_reader.hpp"

namespace corvane {
namespace {

using testing::example_file;
using Curves = std::unordered_map<MarketIndex, DiscountCurveElement>;

// Every example curve: SOFR, the term SOFR curves forwarding on each other over SOFR, and
// the EUR collateral curve whose cross-currency swaps take the EUR/USD spot.
struct ResolvedDiscountCurvesOnTheExampleMarket : ::testing::Test {
  QuoteStore quotes = QuoteStore::from_records(read_json_text<QuoteStoreRecords>(example_file("market/quotes_usd.json")));
  FxStore fx = FxStore::from_records(read_json_text<std::vector<FxRateRecord>>(example_file("market/fx_rates.json")));
  FixingStore fixings = read_json_text<FixingStore>(example_file("market/fixings.json"));
  std::vector<CurveConfiguration> configurations =
      read_json_text<std::vector<CurveConfiguration>>(example_file("config/curves.json"));
  BootstrapDiscountPolicy policy{MarketIndexKind::SOFR, Currency::USD};
  // Declared last because members are initialised in declaration order and this one is constructed
  // from the configurations, policy, FX rates and fixings above it.
  MultiCurveBootstrapper bootstrapper{configurations, policy, fx, fixings};
};

// The same curves to the last bit: pillars, factors, labels and every sensitivity.
void expect_same_curves(const Curves& actual, const Curves& expected) {
  // Equal sizes, together with finding each expected index below, prove that both maps hold the
  // same set of curves. A failed ASSERT leaves this helper only; the calling test carries on.
  ASSERT_EQ(actual.size(), expected.size());
  for (const auto& [index, element] : expected) {
    SCOPED_TRACE(index.to_string());
    ASSERT_TRUE(actual.contains(index));
    const ADCurveElement& ours = actual.at(index).curve();
    const ADCurveElement& theirs = element.curve();
    const auto nodes = ours.nodes();
    const auto expected_nodes = theirs.nodes();
    // Both optionals must hold a value before they are dereferenced; the size check that follows
    // keeps the indexed loop in range for both.
    ASSERT_TRUE(nodes && expected_nodes);
    ASSERT_EQ(nodes->size(), expected_nodes->size());
    for (std::size_t i = 0; i < nodes->size(); ++i) {
      EXPECT_EQ((*nodes)[i].first, (*expected_nodes)[i].first) << "node " << i;
      // Uses exact equality on doubles rather than a tolerance, so even a change in the order of
      // floating-point operations can fail the test.
      EXPECT_EQ((*nodes)[i].second.value(), (*expected_nodes)[i].second.value()) << "node " << i;
    }
    const auto pillars = ours.pillars();
    const auto expected_pillars = theirs.pillars();
    ASSERT_TRUE(pillars && expected_pillars);
    ASSERT_EQ(pillars->size(), expected_pillars->size());
    for (std::size_t i = 0; i < pillars->size(); ++i) {
      EXPECT_EQ((*pillars)[i].first, (*expected_pillars)[i].first);
      EXPECT_EQ((*pillars)[i].second.value(), (*expected_pillars)[i].second.value()) << (*pillars)[i].first;
    }
    ASSERT_NE(ours.ift_sensitivities(), nullptr);
    ASSERT_NE(theirs.ift_sensitivities(), nullptr);
    // Dereferences both sides to compare the sensitivities themselves; comparing the pointers
    // would only tell whether they are the same object.
    EXPECT_EQ(*ours.ift_sensitivities(), *theirs.ift_sensitivities());
  }
}

TEST_F(ResolvedDiscountCurvesOnTheExampleMarket, EveryCurveComesOutAsTheMultiCurveBootstrapperBuildsIt) {
  const Curves expected = bootstrapper.bootstrap(quotes, Level::Mid);
  // Uses the same configurations, policy and FX store that the bootstrapper was constructed from;
  // differing inputs would make the comparison meaningless.
  const auto resolved = ResolvedDiscountCurves::resolve(configurations, quotes, Level::Mid, fx, policy);
  expect_same_curves(resolved.bootstrap(bootstrapper, quotes), expected);
  // Solving leaves its last trial rates in the instruments it solved over; a second
  // bootstrap from the same resolution starts from the instruments as they were resolved.
  expect_same_curves(resolved.bootstrap(bootstrapper, quotes), expected);
}

TEST_F(ResolvedDiscountCurvesOnTheExampleMarket, ACurveReportsTheQuotesOfTheCurvesItWasSolvedOverUnderTheirStrings) {
  // The resolution is a temporary that is gone after this statement, so the curves must remain
  // usable without it.
  const Curves curves =
      ResolvedDiscountCurves::resolve(configurations, quotes, Level::Mid, fx, policy).bootstrap(bootstrapper, quotes);
  const LabelTable& sofr = *curves.at(MarketIndexKind::SOFR).curve().label_table();
  const LabelTable& term = *curves.at(MarketIndexKind::TermSOFR3m).curve().label_table();
  std::size_t shared = 0;
  for (std::size_t i = 0; i < term.size(); ++i) {
    const auto in_sofr = std::find(sofr.labels().begin(), sofr.labels().end(), term.labels()[i]);
    if (in_sofr == sofr.labels().end()) continue;
    ++shared;
    // The key is compared with the address of SOFR's own label string, so an equal string stored
    // elsewhere would fail.
    EXPECT_EQ(term.keys()[i], &*in_sofr) << term.labels()[i];
  }
  // Guards against a vacuous pass: without a shared label the loop would have checked nothing.
  EXPECT_GT(shared, 0u);
}

}  // namespace
}  // namespace corvane
