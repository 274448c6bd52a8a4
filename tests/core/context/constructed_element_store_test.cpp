/*
 * Checks a store of market elements keyed by market index, the shared objects inside those
 * elements, and the request type that says which market data a caller wants. The lookups run on
 * small hand-filled maps, so a result depends on the keys and not on built curves or surfaces. An
 * FX lookup tries a pair and its inverse and reports which one it found. The request tests pin
 * that setting a part again replaces it, and the texts for missing elements are fixed word for
 * word because the provider's errors repeat them after a prefix.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "context/constructed_element_store.hpp"
#include "context/market_data_request.hpp"

namespace corvane {
namespace {

// The built objects live elsewhere; a store only keys and shares them, so null handles
// are enough to check what it finds.
VolatilitySurfaceElement surface(MarketIndex index) { return {std::move(index), nullptr}; }

// A surface stored for the exact pair wins over one stored for the inverse, and the flag is set
// when the inverse had to serve. The element found keeps its own index, USD/EUR in the second
// store, so the flag is what tells a caller that the surface runs the other way round.
TEST(ConstructedElementStore, FxSurfaceIsFoundForThePairOrFlaggedForItsInverse) {
  const FxPair eurusd(Currency::EUR, Currency::USD);
  const FxPair usdeur(Currency::USD, Currency::EUR);
  ConstructedElementStore both;
  // The key and the index inside the element are given separately and must agree, since the checks
  // below read the index from the element that the key led to.
  both.volatility_surfaces.emplace(MarketIndex::fx_pair(eurusd), surface(MarketIndex::fx_pair(eurusd)));
  both.volatility_surfaces.emplace(MarketIndex::fx_pair(usdeur), surface(MarketIndex::fx_pair(usdeur)));
  ConstructedElementStore inverse_only;
  inverse_only.volatility_surfaces.emplace(MarketIndex::fx_pair(usdeur), surface(MarketIndex::fx_pair(usdeur)));
  inverse_only.volatility_surfaces.emplace(MarketIndexKind::VIX, surface(MarketIndexKind::VIX));

  const auto direct = both.fx_volatility_surface(eurusd);
  ASSERT_TRUE(direct.has_value());
  EXPECT_EQ(direct->element->market_index(), MarketIndex::fx_pair(eurusd));
  EXPECT_FALSE(direct->inverted);
  const auto inverted = inverse_only.fx_volatility_surface(eurusd);
  ASSERT_TRUE(inverted.has_value());
  EXPECT_EQ(inverted->element->market_index(), MarketIndex::fx_pair(usdeur));
  EXPECT_TRUE(inverted->inverted);
  // GBP/USD shares a currency with the stored USD/EUR surface, but neither it nor its inverse is a
  // key, so the result is empty.
  EXPECT_FALSE(inverse_only.fx_volatility_surface(FxPair(Currency::GBP, Currency::USD)).has_value());
  EXPECT_FALSE(ConstructedElementStore().fx_volatility_surface(eurusd).has_value());
  EXPECT_EQ(inverse_only.volatility_surface(MarketIndexKind::VIX)->market_index(), MarketIndex(MarketIndexKind::VIX));
  // The plain lookup reports a miss as a null pointer, where the FX lookup gives an empty
  // optional.
  EXPECT_EQ(inverse_only.volatility_surface(MarketIndexKind::SOFR), nullptr);
  // The oriented view carries the same element and flag.
  const auto view = inverse_only.oriented_fx_volatility_surface(eurusd);
  ASSERT_TRUE(view.has_value());
  EXPECT_EQ(view->surface().market_index(), MarketIndex::fx_pair(usdeur));
  EXPECT_TRUE(view->inverted());
  EXPECT_FALSE(both.oriented_fx_volatility_surface(eurusd)->inverted());
  EXPECT_FALSE(ConstructedElementStore().oriented_fx_volatility_surface(eurusd).has_value());
}

TEST(ConstructedElementStore, VisitsFollowTheIndexDisplayText) {
  // An unordered map has no iteration order to rely on, so sorted_elements supplies one. It
  // follows display texts such as EQ:ACME, not the debug strings compared below: in byte order 'S'
  // comes before 'q', so sorting the debug strings would put ESTR ahead of Equity("ACME").
  std::unordered_map<MarketIndex, VolatilitySurfaceElement> map;
  // ACME is both an equity and a credit name, and SOFR both a kind and a free text. They must stay
  // distinct keys: emplace drops a duplicate, and fewer than the nine expected entries would be
  // visited.
  const std::vector<MarketIndex> indices = {
      MarketIndexKind::SOFR, MarketIndex::equity("ACME"), MarketIndex::other("SOFR"), MarketIndexKind::ESTR,
      MarketIndex::collateral(Currency::EUR, Currency::USD), MarketIndex::fx_pair(FxPair(Currency::EUR, Currency::USD)),
      MarketIndexKind::VIX, MarketIndex::credit("ACME"), MarketIndexKind::EURIBOR3m};
  for (const MarketIndex& index : indices) map.emplace(index, surface(index));
  std::vector<std::string> visited;
  for (const VolatilitySurfaceElement* element : sorted_elements(map)) {
    visited.push_back(element->market_index().debug_string());
  }
  const std::vector<std::string> expected = {
      "Collateral(EUR, USD)", "Credit(\"ACME\")", "Equity(\"ACME\")", "ESTR", "EURIBOR3m",
      "FxPair(FxPair { base: EUR, quote: USD })", "Other(\"SOFR\")", "SOFR", "VIX"};
  EXPECT_EQ(visited, expected);
}

TEST(MarketElement, CopiesShareOneObjectThatOutlivesTheStore) {
  auto store = std::make_unique<std::unordered_map<MarketIndex, MarketElement<double>>>();
  store->emplace(MarketIndexKind::SOFR, MarketElement<double>(MarketIndexKind::SOFR, std::make_shared<double>(0.97)));
  const MarketElement<double> copy = store->at(MarketIndexKind::SOFR);
  // The write goes through the store's element, yet the copy taken earlier reads 0.96 instead of
  // 0.97, because both point at one double.
  store->at(MarketIndexKind::SOFR).object_mut() = 0.96;  // what putting pillars on the tape does
  EXPECT_EQ(copy.object(), 0.96);
  store.reset();
  EXPECT_EQ(copy.object(), 0.96);
  // With the store gone the copy is the sole owner, so the double lives exactly as long as the
  // copy does.
  EXPECT_EQ(copy.handle().use_count(), 1);
}

TEST(MarketDataRequest, PartsAreReplacedAndEmptyPartsAskForNothing) {
  EXPECT_TRUE(MarketDataRequest().is_empty());
  EXPECT_TRUE(MarketDataRequest().with_fixings_request({}).with_fx_request({}).is_empty());
  // The second elements request overwrites the first instead of adding to it, so the discount
  // curve is dropped and one entry, the cube, remains. A caller that needs both has to pass them
  // in one list.
  const MarketDataRequest request =
      MarketDataRequest()
          .with_constructed_elements_request({{ConstructedElementKind::DiscountCurve, MarketIndexKind::ESTR}})
          .with_constructed_elements_request({{ConstructedElementKind::VolatilityCube, MarketIndexKind::SOFR}})
          .with_pricer_configuration_request({InstrumentType::SteppedCouponBond});
  EXPECT_FALSE(request.is_empty());
  ASSERT_EQ(request.constructed_elements_request()->size(), 1u);
  EXPECT_EQ(request.constructed_elements_request()->front().kind, ConstructedElementKind::VolatilityCube);
  EXPECT_FALSE(request.fixings_request().has_value());
}

TEST(MarketDataRequest, ACalibrationAloneIsARequestAndALaterOneReplacesIt) {
  const ModelCalibrationConfiguration surface{CalibrationSource::surface(MarketIndexKind::SOFR), {}};
  const ModelCalibrationConfiguration cube{CalibrationSource::cube(MarketIndexKind::SOFR), {}};
  // Both configurations name SOFR and differ in their source, so the comparison below also needs
  // equality to tell a surface source from a cube source.
  const MarketDataRequest request = MarketDataRequest().with_calibration_request(surface).with_calibration_request(cube);
  EXPECT_FALSE(request.is_empty());
  EXPECT_EQ(request.calibration_request(), cube);
  EXPECT_FALSE(MarketDataRequest().calibration_request().has_value());
}

TEST(ConstructedElementRequest, MissingTextsNameTheKindAndTheIndex) {
  const MarketIndex fx = MarketIndex::fx_pair(FxPair(Currency::EUR, Currency::USD));
  const struct {
    ConstructedElementKind kind;
    MarketIndex index;
    std::string text;
  } cases[] = {
      {ConstructedElementKind::DiscountCurve, MarketIndexKind::SOFR, "Discount curve not found for index SOFR"},
      {ConstructedElementKind::DividendCurve, MarketIndex::equity("ACME"), "Dividend curve not found for index EQ:ACME"},
      {ConstructedElementKind::CreditCurve, MarketIndex::credit("X"), "Credit curve not found for index CREDIT:X"},
      {ConstructedElementKind::VolatilitySurface, fx, "Volatility surface not found for index FX:EURUSD"},
      {ConstructedElementKind::VolatilityCube, MarketIndexKind::SOFR, "Volatility cube not found for index SOFR"},
      {ConstructedElementKind::MonteCarloSimulation, MarketIndex::collateral(Currency::EUR, Currency::USD),
       "Simulation not found for index COLL:EUR/USD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The extra parentheses keep the comma inside the braces from being read as a separator
    // between macro arguments.
    EXPECT_EQ((ConstructedElementRequest{c.kind, c.index}.missing_text()), c.text);
  }
}

}  // namespace
}  // namespace corvane
