/*
 * Checks how a request for market data is answered from a set of sources: built elements, fixings,
 * FX rates, pricer configurations, quotes and a quote level. The fixture holds a small market, and
 * its two helpers send a request either to the function that throws on a shortfall or to the one
 * that returns an empty optional for some of them. Several tests ask for two missing things at
 * once, so the error that comes back shows which part is read first. The order pinned this way is
 * equity currency before elements, elements before fixings and calibration, and fixings before FX
 * rates.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "context/market_data_provider.hpp"
#include "quotes/equity_quote_currencies.hpp"
#include "support/expect_cv_error.hpp"
#include "support/mid_quote.hpp"
#include "volatility/interpolated_volatility_cube.hpp"

namespace corvane {
namespace {

// A small market: one discount curve (its object is not looked at here), SOFR fixings, a
// EUR/USD rate and two swap configurations in list order.
class MarketDataProviderTest : public ::testing::Test {
 protected:
  // The curve needs no object because the tests ask whether the element is found, not what it is
  // worth. The rate of 1.25 makes the inverse easy to check: USD/EUR is 1 / 1.25 = 0.8.
  MarketDataProviderTest() {
    elements.discount_curves.emplace(MarketIndexKind::SOFR, DiscountCurveElement(MarketIndexKind::SOFR, nullptr));
    fixings.add_fixing(MarketIndexKind::SOFR, Date(2025, 1, 2), 0.0431);
    fx.add_fx_rate(Currency::EUR, Currency::USD, 1.25);
  }
  // The sources are put together from the members at the time of the call, so a test may add
  // elements or rates first and have them seen. No quotes, date or currency table are given here;
  // tests that need those build their own sources.
  MarketData answer(const MarketDataRequest& request) const {
    return answer_market_data_request(request, {elements, fixings, fx, configurations, Level::Bid});
  }
  // Uses the same sources as answer, so a difference between the two results comes from the
  // function called and not from the market behind it.
  std::optional<MarketData> try_answer(const MarketDataRequest& request) const {
    return try_answer_market_data_request(request, {elements, fixings, fx, configurations, Level::Bid});
  }

  ConstructedElementStore elements;
  FixingStore fixings;
  FxStore fx;
  // Two entries for one instrument type let a test see that the first is taken. The list would not
  // pass validate_pricer_configurations, which refuses a second entry for a type, so answering a
  // request does not depend on that check.
  std::vector<PricerConfiguration> configurations = {
      {InstrumentType::Swap, PricerKind::DiscountedCashflow, {}},
      {InstrumentType::Swap, PricerKind::Bond, {}},
  };
};

// The currency an equity is valued in is answered first, from the table the sources carry:
// a trade the market holds in another currency is refused before a missing curve is named.
TEST_F(MarketDataProviderTest, AnEquityOfAnotherCurrencyIsRefusedBeforeAnyElementIsLookedUp) {
  QuoteStore quotes(Date(2025, 1, 2));
  // The identifier carries the currency, USD, and the refusal quotes the whole identifier as its
  // evidence. The quote goes in before the currency table is made from the store.
  quotes.add_quote(mid_quote("EquityCall_USD_SPX_1Y_Absolute_5000", 0.2));
  const EquityQuoteCurrencies currencies(quotes);
  MarketDataSources sources{elements, fixings, fx, configurations, Level::Mid};
  // The sources hold a plain pointer to the table, so the table must outlive the calls made with
  // them. The pointer is optional: sources without it skip the currency check, as the last part of
  // this test shows.
  sources.equity_quote_currencies = &currencies;
  const MarketIndex spx = MarketIndex::equity("SPX");
  // Besides the currency, the request asks for an ESTR curve that the fixture lacks. The error
  // then tells how far the request got: a currency refusal means it stopped before the elements, a
  // missing curve means the currency was accepted.
  const auto request = [&](Currency currency) {
    return MarketDataRequest()
        .with_equity_currency_request({spx, currency})
        .with_constructed_elements_request({{ConstructedElementKind::DiscountCurve, MarketIndexKind::ESTR}});
  };
  // One text serves both calls below, since the throwing and the optional form must refuse in the
  // same words.
  const std::string refusal =
      "Invalid value error: EQ:SPX is quoted in USD (EquityCall_USD_SPX_1Y_Absolute_5000), but currency is EUR, and "
      "corvane makes no quanto adjustment to value a USD equity in EUR; write currency USD";
  expect_cv_error([&] { (void)answer_market_data_request(request(Currency::EUR), sources); },
                  CvErrorKind::InvalidValue, refusal);
  // A refusal is no shortfall: the caller that could ask again is refused too.
  expect_cv_error([&] { (void)try_answer_market_data_request(request(Currency::EUR), sources); },
                  CvErrorKind::InvalidValue, refusal);
  // In its own currency the request goes on to the curve, which is missing.
  expect_cv_error([&] { (void)answer_market_data_request(request(Currency::USD), sources); }, CvErrorKind::NotFound,
                  "Not found error: Discount curve not found for index ESTR");
  // Sources without a table refuse nothing.
  EXPECT_FALSE(try_answer(request(Currency::EUR)).has_value());
  // The currency part counts as content by itself, although it asks for a check and not for data.
  EXPECT_FALSE(MarketDataRequest().with_equity_currency_request({spx, Currency::EUR}).is_empty());
}

// An FX store is present even when no rate was asked for, so a reader of the answer can use it
// without testing for it. It is empty although the fixture holds EUR/USD, because an answer
// carries what was requested and not the whole market. The level is passed on from the sources.
TEST_F(MarketDataProviderTest, AnEmptyRequestGetsAnEmptyAnswerWithAnFxStoreAndTheLevel) {
  const MarketData data = answer(MarketDataRequest());
  EXPECT_TRUE(data.constructed_elements.discount_curves.empty());
  EXPECT_TRUE(data.fixings.empty());
  ASSERT_TRUE(data.fx_store.has_value());
  EXPECT_EQ(data.fx_store->size(), 0u);
  EXPECT_TRUE(data.pricer_configurations.empty());
  EXPECT_EQ(data.quote_level, Level::Bid);
}

TEST_F(MarketDataProviderTest, AnswersSharedElementsFoundFixingsRatesAndTheFirstConfiguration) {
  // Each part mixes something found with something that may be absent. The curve asked for twice
  // gives one entry, and the two optional curves for X leave no trace. The `true` in a fixing
  // request marks it optional: the missing date and the index without fixings are passed over,
  // where the same request without the flag would throw. The first FX pair is stored the other way
  // round, and the second joins a currency to itself.
  const MarketDataRequest request =
      MarketDataRequest()
          .with_constructed_elements_request({{ConstructedElementKind::DiscountCurve, MarketIndexKind::SOFR},
                                              {ConstructedElementKind::DiscountCurve, MarketIndexKind::SOFR},
                                              {ConstructedElementKind::OptionalDiscountCurve, MarketIndex::equity("X")},
                                              {ConstructedElementKind::OptionalDividendCurve, MarketIndex::equity("X")}})
          .with_fixings_request({{MarketIndexKind::SOFR, Date(2025, 1, 2)},
                                 {MarketIndexKind::SOFR, Date(2025, 1, 3), true},
                                 {MarketIndexKind::ESTR, Date(2025, 1, 2), true}})
          .with_fx_request({{Currency::USD, Currency::EUR}, {Currency::GBP, Currency::GBP}})
          .with_pricer_configuration_request({InstrumentType::Swap});
  const MarketData data = answer(request);
  ASSERT_EQ(data.constructed_elements.discount_curves.size(), 1u);
  EXPECT_TRUE(data.constructed_elements.dividend_curves.empty());
  EXPECT_EQ(data.fixings.size(), 1u);
  // The answer holds the one date that was both asked for and found; 3 January leaves no empty or
  // zero entry behind.
  EXPECT_EQ(data.fixings.at(MarketIndexKind::SOFR), (std::map<Date, double>{{Date(2025, 1, 2), 0.0431}}));
  EXPECT_DOUBLE_EQ(data.fx_store->get_fx_rate(Currency::USD, Currency::EUR).value(), 0.8);
  // No GBP rate is stored anywhere, so a currency against itself is 1.0 without a lookup path. The
  // value is exact, while the inverse above is compared with a small rounding tolerance.
  EXPECT_EQ(data.fx_store->get_fx_rate(Currency::GBP, Currency::GBP).value(), 1.0);
  EXPECT_EQ(data.pricer_configurations.at(InstrumentType::Swap).pricer, PricerImplementation(PricerKind::DiscountedCashflow));
}

TEST_F(MarketDataProviderTest, AnFxRateIsAnsweredWithTheStoredRatesItDerivesFrom) {
  // An inverse and a cross are not inputs: the answer holds the stored rates they come from
  // and derives them again, to the same number.
  FxStore stored = fx;
  // With GBP/USD added, EUR/GBP can be derived through USD as 1.25 / 1.2212, about 1.0236. The
  // rate goes into a local copy of the store, so the sources below name that copy instead of the
  // fixture's member.
  stored.add_fx_rate(Currency::GBP, Currency::USD, 1.2212);
  const MarketData data = answer_market_data_request(
      MarketDataRequest().with_fx_request(
          {{Currency::USD, Currency::EUR}, {Currency::EUR, Currency::GBP}, {Currency::JPY, Currency::JPY}}),
      {elements, fixings, stored, configurations, Level::Bid});
  // Three pairs were asked for and two stored rates come back. EUR/USD serves both the inverse and
  // the cross but is listed once, and JPY against itself needs no stored rate.
  EXPECT_EQ(data.fx_store->pillar_labels(), (std::vector<std::string>{"EUR/USD", "GBP/USD"}));
  for (const auto& [base, quote] : {std::pair{Currency::USD, Currency::EUR}, std::pair{Currency::EUR, Currency::GBP}}) {
    // Exact equality is intended: the answer derives the rate from the same stored inputs, so even
    // the last bit should match. Storing the derived number as a new input would also change the
    // pillar labels checked above.
    EXPECT_EQ(data.fx_store->get_fx_rate(base, quote).value(), stored.get_fx_rate(base, quote).value());
  }
}

// Each failure has its own wording, and a request with several failures reports one of them. In
// the "curve before fixing" case both the ESTR curve and the ESTR fixing are absent, and the curve
// is named.
TEST_F(MarketDataProviderTest, TheFirstMissingPartIsReportedWithItsOwnWording) {
  const auto elements_request = [](ConstructedElementKind kind, MarketIndex index) {
    return MarketDataRequest().with_constructed_elements_request({{kind, std::move(index)}});
  };
  // Fixings fail in two ways: ESTR has no fixings at all, so the index is named, while SOFR has
  // some but not for 3 January, so the date is named too. The FX case fails because no stored rate
  // touches JPY, which leaves no path from USD.
  const struct {
    const char* name;
    MarketDataRequest request;
    std::string text;
  } cases[] = {
      {"discount curve", elements_request(ConstructedElementKind::DiscountCurve, MarketIndexKind::ESTR),
       "Not found error: Discount curve not found for index ESTR"},
      {"required dividend curve", elements_request(ConstructedElementKind::DividendCurve, MarketIndex::equity("X")),
       "Not found error: Dividend curve not found for index EQ:X"},
      {"curve before fixing",
       elements_request(ConstructedElementKind::DiscountCurve, MarketIndexKind::ESTR)
           .with_fixings_request({{MarketIndexKind::ESTR, Date(2025, 1, 2)}}),
       "Not found error: Discount curve not found for index ESTR"},
      {"fixing index", MarketDataRequest().with_fixings_request({{MarketIndexKind::ESTR, Date(2025, 1, 2)}}),
       "Not found error: Index ESTR not found in fixings data."},
      {"fixing date", MarketDataRequest().with_fixings_request({{MarketIndexKind::SOFR, Date(2025, 1, 3)}}),
       "Not found error: Fixings of index SOFR for date 2025-01-03 not found in fixings data."},
      {"fx path", MarketDataRequest().with_fx_request({{Currency::USD, Currency::JPY}}),
       "Not found error: No exchange rate path between USD and JPY"},
      {"configuration", MarketDataRequest().with_pricer_configuration_request({InstrumentType::OIS}),
       "Not found error: Pricer configuration not found for instrument type OIS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_cv_error([&] { (void)answer(c.request); }, CvErrorKind::NotFound, c.text);
  }
}

// The answer without the throw is none where the first failure is a missing element or FX
// rate; any other first failure throws as from the answer.
TEST_F(MarketDataProviderTest, TryAnswerIsNoneForAMissingElementOrRateAndThrowsAnyOtherFailure) {
  const MarketDataRequest found =
      MarketDataRequest()
          .with_constructed_elements_request({{ConstructedElementKind::DiscountCurve, MarketIndexKind::SOFR}})
          .with_fx_request({{Currency::USD, Currency::EUR}});
  const std::optional<MarketData> data = try_answer(found);
  ASSERT_TRUE(data.has_value());
  EXPECT_EQ(data->constructed_elements.discount_curves.size(), 1u);
  // The optional form must give the same data as the throwing form, so the derived rate is
  // compared between them and not with a literal.
  EXPECT_EQ(data->fx_store->get_fx_rate(Currency::USD, Currency::EUR).value(),
            answer(found).fx_store->get_fx_rate(Currency::USD, Currency::EUR).value());

  const MarketDataRequest missing_curve = MarketDataRequest().with_constructed_elements_request(
      {{ConstructedElementKind::DiscountCurve, MarketIndexKind::ESTR}});
  EXPECT_FALSE(try_answer(missing_curve).has_value());
  const MarketDataRequest missing_rate = MarketDataRequest().with_fx_request({{Currency::USD, Currency::JPY}});
  EXPECT_FALSE(try_answer(missing_rate).has_value());
  // A required fixing that is missing throws in both forms. It is paired below with a missing
  // curve and then with a missing rate: the curve is met first and gives an empty result, whereas
  // the fixing is met before the rate and throws.
  const std::vector<FixingRequest> missing_fixing = {{MarketIndexKind::ESTR, Date(2025, 1, 2)}};
  // The curve is missing before the fixing is read.
  EXPECT_FALSE(try_answer(MarketDataRequest(missing_curve).with_fixings_request(missing_fixing)).has_value());

  const auto expect_not_found = [&](const MarketDataRequest& request, const std::string& text) {
    expect_cv_error([&] { (void)try_answer(request); }, CvErrorKind::NotFound, text);
  };
  // The fixing is read before the rate.
  expect_not_found(MarketDataRequest(missing_rate).with_fixings_request(missing_fixing),
                   "Not found error: Index ESTR not found in fixings data.");
  // This failure has the same NotFound kind as a missing curve, yet it throws, so the error kind
  // alone does not decide between an empty result and an exception.
  expect_not_found(MarketDataRequest().with_pricer_configuration_request({InstrumentType::OIS}),
                   "Not found error: Pricer configuration not found for instrument type OIS");
}

TEST_F(MarketDataProviderTest, CalibrationQuotesAreTheWholeQuotesOfTheResolvedIdentifiersEachRequired) {
  const std::string first = "Swaption_USD_SOFR_1Y_5Y_Absolute_0.04_Black";
  const std::string second = "Swaption_USD_SOFR_2Y_5Y_Absolute_0.04_Black";
  VolatilityCubeNodes nodes;
  nodes[Period(1, TimeUnit::Years)][Period(5, TimeUnit::Years)] = {{F64Key(0.04), Dual(0.2)}};
  // The cube names the instruments it was calibrated to, with the first listed twice. The answer
  // must resolve these to two identifiers, keeping their order.
  auto cube = std::make_shared<InterpolatedVolatilityCube>(
      InterpolatedVolatilityCube(MarketIndexKind::SOFR, nodes, Date(2025, 1, 15), VolatilityType::Black,
                                 ExtrapolationPolicy::Flat, SmileType::Strike)
          .with_calibration_instrument_ids({first, first, second}));
  elements.volatility_cubes.emplace(MarketIndexKind::SOFR, VolatilityCubeElement(MarketIndexKind::SOFR, cube));
  // The store is dated 14 January and the sources below 15 January, so that the date on the
  // answered quotes shows which of the two was used.
  QuoteStore quotes(Date(2025, 1, 14));
  // Just the first of the two instruments is quoted for now, which makes the first request below
  // fail on the second.
  quotes.add_quote({QuoteDetails::parse(first), {0.20, 0.19, 0.21}});
  // The quote store is handed over by address, so it must stay alive during the call. The date
  // after it is the one the answered quotes will carry.
  const auto answer_from = [&](const QuoteStore& store, const MarketDataRequest& request) {
    return answer_market_data_request(request,
                                      {elements, fixings, fx, configurations, Level::Bid, &store, Date(2025, 1, 15)});
  };
  // With its second member left empty, the configuration resolves to every identifier the cube
  // carries.
  const ModelCalibrationConfiguration all{CalibrationSource::cube(MarketIndexKind::SOFR), {}};
  const MarketDataRequest request =
      MarketDataRequest()
          .with_constructed_elements_request({{ConstructedElementKind::VolatilityCube, MarketIndexKind::SOFR}})
          .with_calibration_request(all);
  // One missing quote fails the whole request; the quote that was found is not returned as a
  // partial answer.
  expect_cv_error([&] { (void)answer_from(quotes, request); }, CvErrorKind::NotFound,
                  "Not found error: Calibration quote not found: " + second);

  // This quote has one of its three values. That is enough, because a calibration quote is
  // required to exist, not to be complete.
  quotes.add_quote({QuoteDetails::parse(second), {0.25, std::nullopt, std::nullopt}});
  const MarketData data = answer_from(quotes, request);
  ASSERT_TRUE(data.calibration_quotes.has_value());
  EXPECT_EQ(data.calibration_quotes->reference_date(), Date(2025, 1, 15));
  EXPECT_EQ(data.calibration_quotes->identifiers(), (std::vector<std::string>{first, second}));
  // The quote is compared as a whole, so its three values must survive even though the sources ask
  // for one level.
  EXPECT_EQ(*data.calibration_quotes->quote(first), *quotes.quote(first));

  // An element the request cannot have is reported before the calibration is looked at.
  const MarketDataRequest missing_curve =
      MarketDataRequest(request).with_constructed_elements_request(
          {{ConstructedElementKind::DiscountCurve, MarketIndexKind::ESTR}});
  expect_cv_error([&] { (void)answer_from(quotes, missing_curve); }, CvErrorKind::NotFound,
                  "Not found error: Discount curve not found for index ESTR");
}

}  // namespace
}  // namespace corvane
