/*
 * Checks what a pricer's state returns from the market data moved into it, which error it raises
 * when something is absent, and how it puts the data on the tape as leaves. Curves and surfaces
 * are held through shared pointers, so a store copied before the move still sees what the state
 * records on them, and the tape tests read their results through such a copy. The tape is reached
 * through static calls and is not owned by a test, so recording has to be stopped before a test
 * ends.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ad/tape.hpp"
#include "pricers/pricer_state.hpp"
#include "rates/discount_term_structure.hpp"
#include "support/expect_cv_error.hpp"
#include "volatility/interpolated_volatility_surface.hpp"

namespace corvane {
namespace {

MarketData sample_market_data() {
  MarketData data;
  data.fixings[MarketIndexKind::SOFR] = {{Date(2025, 1, 2), 0.0431}, {Date(2025, 1, 3), 0.0433}};
  // The curve pointer is null, so this data suits look-ups that read the element's index; a test
  // that needs the curve itself must build one.
  data.constructed_elements.discount_curves.emplace(MarketIndexKind::SOFR,
                                                    DiscountCurveElement(MarketIndexKind::SOFR, nullptr));
  return data;
}

TEST(PricerState, FindsWhatTheMarketDataHolds) {
  const PricerState state(sample_market_data());
  // Asking for the later of two stored dates tells a look-up by date from one that returns the
  // first entry. The fixing comes back without arithmetic, so exact equality holds.
  EXPECT_EQ(state.get_fixing(MarketIndexKind::SOFR, Date(2025, 1, 3)), 0.0433);
  EXPECT_EQ(state.get_discount_curve_element(MarketIndexKind::SOFR).market_index(), MarketIndex(MarketIndexKind::SOFR));
}

TEST(PricerState, NamesWhatIsMissing) {
  const PricerState empty;
  const PricerState state(sample_market_data());
  const FxPair eurusd(Currency::EUR, Currency::USD);
  // A state without market data gives one message whatever is asked, while a filled one names the
  // missing item. The two fixing cases split the key: SOFR is known but not on 2025-01-06, and
  // 2025-01-02 is known but not for ESTR. The actions capture the states by reference, which is
  // sound because they run before this scope ends.
  const struct {
    const char* name;
    std::function<void()> action;
    std::string text;
  } cases[] = {
      {"no market data", [&] { (void)empty.get_fixing(MarketIndexKind::SOFR, Date(2025, 1, 2)); },
       "Not found error: MarketDataResponse not available."},
      {"no market data for a curve", [&] { (void)empty.get_discount_curve_element(MarketIndexKind::SOFR); },
       "Not found error: MarketDataResponse not available."},
      {"fixing date", [&] { (void)state.get_fixing(MarketIndexKind::SOFR, Date(2025, 1, 6)); },
       "Not found error: Fixing for index SOFR on date 2025-01-06 not found."},
      {"fixing index", [&] { (void)state.get_fixing(MarketIndexKind::ESTR, Date(2025, 1, 2)); },
       "Not found error: Fixing for index ESTR on date 2025-01-02 not found."},
      {"curve", [&] { (void)state.get_discount_curve_element(MarketIndexKind::ESTR); },
       "Not found error: Curve for index ESTR"},
      {"dividend curve", [&] { (void)state.get_dividend_curve_element(MarketIndex::equity("ACME")); },
       "Not found error: Dividend curve for index EQ:ACME"},
      {"surface", [&] { (void)state.get_volatility_surface_element(MarketIndexKind::VIX); },
       "Not found error: Volatility surface for index VIX"},
      {"credit curve", [&] { (void)state.get_credit_curve_element(MarketIndex::credit("ACME")); },
       "Not found error: Credit curve for index CREDIT:ACME"},
      {"fx surface", [&] { (void)state.get_fx_volatility_surface(eurusd); },
       "Not found error: Volatility surface for FX pair EURUSD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_cv_error(c.action, CvErrorKind::NotFound, c.text);
  }
}

// Two failures are kept apart: market data with no FX store at all, and a store that has rates but
// no route between the two currencies.
TEST(PricerState, ExchangeRatesComeFromTheAnsweredFxStore) {
  PricerState without_fx(sample_market_data());
  expect_cv_error([&] { (void)without_fx.get_exchange_rate(Currency::EUR, Currency::USD); }, CvErrorKind::NotFound,
                  "Not found error: FxStore not available.");
  MarketData data = sample_market_data();
  // The store is optional, so it has to be created before a rate can be added through it.
  data.fx_store.emplace();
  data.fx_store->add_fx_rate(Currency::EUR, Currency::USD, 1.25);
  const PricerState state(std::move(data));
  // Only EUR to USD is stored, so the opposite direction must be its inverse: 1 / 1.25 = 0.8.
  EXPECT_DOUBLE_EQ(state.get_exchange_rate(Currency::USD, Currency::EUR).value(), 0.8);
  expect_cv_error([&] { (void)state.get_exchange_rate(Currency::USD, Currency::JPY); }, CvErrorKind::NotFound,
                  "Not found error: No exchange rate path between USD and JPY");
}

TEST(PricerState, PuttingPillarsOnTheTapeReachesEveryHolderOfTheCurve) {
  const Date today(2025, 1, 2);
  auto curve = std::make_shared<DiscountTermStructure<Dual>>(
      DiscountTermStructure<Dual>({today, Date(2026, 1, 2), Date(2027, 1, 4)}, {Dual(1.0), Dual(0.96), Dual(0.92)},
                                  DayCounter::Actual365, Interpolator::LogLinear, true)
          .with_pillar_labels({"SOFR 0D", "SOFR 1Y", "SOFR 2Y"}));
  ConstructedElementStore context_store;
  context_store.discount_curves.emplace(MarketIndexKind::SOFR, DiscountCurveElement(MarketIndexKind::SOFR, curve));
  MarketData data;
  // The copy duplicates the elements but not the curve behind them, so both stores point to the
  // same pillars.
  data.constructed_elements = context_store;  // shares the curve, as an answer does
  data.fx_store.emplace();
  data.fx_store->add_fx_rate(Currency::EUR, Currency::USD, 1.25);
  PricerState state(std::move(data));

  Tape::start_recording();
  Tape::set_mark();
  state.put_pillars_on_tape();
  // Read from the context's store and not from the state: had the state recorded a private copy of
  // the curve, these values would carry no node.
  const auto pillars = context_store.discount_curve(MarketIndexKind::SOFR)->curve().pillars();
  // Fetched after the pillars went on the tape, so the stored rate should be a leaf by now.
  const Dual rate = state.get_exchange_rate(Currency::EUR, Currency::USD);
  Tape::stop_recording();
  // Both checks must stop the test: the loop dereferences the optional, and an empty list would
  // let it pass without testing anything.
  ASSERT_TRUE(pillars.has_value());
  ASSERT_EQ(pillars->size(), 3u);
  for (const auto& [label, value] : *pillars) {
    SCOPED_TRACE(label);
    EXPECT_TRUE(value.has_node());
  }
  EXPECT_TRUE(rate.has_node());

  // With no market data there is nothing to record, and the call must accept that, unlike the
  // look-ups, which throw.
  PricerState empty;
  EXPECT_NO_THROW(empty.put_pillars_on_tape());
}

// Curves first, then surfaces in the order of their index's text (EURUSD before USDJPY,
// whatever the map's order), then the FX rates: the leaves come in that order.
TEST(PricerState, SurfacesGoOnTheTapeAfterTheCurvesAndBeforeTheFxRates) {
  const Date today(2025, 1, 2);
  // Builds a surface of one expiry and two strikes, so it has two pillars to match its two labels.
  // Both surfaces carry the same labels, which does no harm because leaves are compared by node
  // address.
  const auto surface_of = [&](Currency base, Currency quote) {
    VolatilitySurfaceNodes nodes;
    nodes[Period(1, TimeUnit::Years)] = {{F64Key(1.0), Dual(0.1)}, {F64Key(1.2), Dual(0.11)}};
    const MarketIndex index = MarketIndex::fx_pair(FxPair(base, quote));
    return VolatilitySurfaceElement(
        index, std::make_shared<InterpolatedVolatilitySurface>(
                   InterpolatedVolatilitySurface(index, nodes, today, VolatilityType::Black,
                                                 ExtrapolationPolicy::Flat, SmileType::Strike)
                       .with_labels({"a", "b"})));
  };
  MarketData data;
  data.constructed_elements.discount_curves.emplace(
      MarketIndexKind::SOFR,
      DiscountCurveElement(MarketIndexKind::SOFR,
                           std::make_shared<DiscountTermStructure<Dual>>(
                               DiscountTermStructure<Dual>({today, Date(2026, 1, 2)}, {Dual(1.0), Dual(0.96)},
                                                           DayCounter::Actual365, Interpolator::LogLinear, true)
                                   .with_pillar_labels({"SOFR 0D", "SOFR 1Y"}))));
  // USDJPY goes in ahead of EURUSD, the reverse of the expected tape order, so insertion order
  // cannot pass for sorting by text.
  for (const auto& [base, quote] : {std::pair{Currency::USD, Currency::JPY}, std::pair{Currency::EUR, Currency::USD}}) {
    const auto element = surface_of(base, quote);
    data.constructed_elements.volatility_surfaces.emplace(element.market_index(), element);
  }
  data.fx_store.emplace();
  data.fx_store->add_fx_rate(Currency::EUR, Currency::USD, 1.25);
  // Copied before `data` is moved away; the copy shares its curve and surfaces with the state,
  // which is how the test reaches the recorded nodes.
  const ConstructedElementStore elements = data.constructed_elements;
  PricerState state(std::move(data));

  // The comparison below counts nodes from index 0, so it relies on this recording starting with
  // an empty tape.
  Tape::start_recording();
  state.put_pillars_on_tape();
  std::vector<const TapeNode*> expected;
  const auto curve_pillars = elements.discount_curve(MarketIndexKind::SOFR)->curve().pillars();
  for (const auto& [label, value] : *curve_pillars) expected.push_back(value.node());
  // Spells out the order by index text, EURUSD then USDJPY, independently of how the map iterates.
  for (const Currency base : {Currency::EUR, Currency::USD}) {
    const FxPair pair = base == Currency::EUR ? FxPair(Currency::EUR, Currency::USD) : FxPair(Currency::USD, Currency::JPY);
    const auto surface_pillars = elements.volatility_surface(MarketIndex::fx_pair(pair))->surface().pillars();
    for (const auto& [label, value] : *surface_pillars) expected.push_back(value.node());
  }
  Tape::stop_recording();
  // Two curve pillars and two for each surface make 6, and the FX rate makes 7. A surplus or
  // missing node would shift the positions compared next, so a wrong size ends the test.
  ASSERT_EQ(Tape::size(), expected.size() + 1);  // and last the FX rate
  // Comparing addresses proves that the node at each position belongs to that very pillar, which
  // equal values or labels would not.
  for (std::size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(&Tape::node_at(k), expected[k]) << k;
  // Rewinding waits until the comparisons are done, since they still read the recorded nodes.
  Tape::rewind_to_init();
}

}  // namespace
}  // namespace corvane
