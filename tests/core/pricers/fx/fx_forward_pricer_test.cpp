/*
 * Checks FxForwardPricer against values worked out independently of it: closed-form prices and
 * outrights built from the test market's discount factors, and sensitivities compared with
 * repricing in moved markets. Small helpers build a trade, evaluate() runs it through a newly
 * built pricer, and each test compares the optional results or the exact error text. The spot
 * 1.0305 written into the expected values must stay equal to the EUR/USD rate in fx_market(). The
 * recording tape is static state shared by the tests, so several of them check that recording is
 * off again after an evaluation, above all after one that throws.
 */
#include "pricers/fx/fx_forward_pricer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "instruments/fx/make_fx_forward.hpp"
#include "pricers/fx/fx_market.hpp"
#include "support/expect_cv_error.hpp"
#include "utils/number_text.hpp"

namespace corvane {
// A named namespace: test units compile eight to a unit, and helper names repeat.
namespace fx_forward_pricer_test {

using testing::fx_market;
using testing::kEurCollateral;
using testing::kSofrIndex;
using testing::kToday;
using testing::usd_csa;

const Date kDelivery(2025, 7, 3);
// In units of the base currency: 2.5 million EUR for the EUR/USD trades, so price differences in
// USD per EUR multiply it directly into USD.
constexpr double kNotional = 2.5e6;

// Returns the builder unfinished, with neither price nor points, so that each caller adds the one
// it needs, or both, before build().
MakeFxForward eur_usd() {
  return MakeFxForward()
      .with_identifier("EURUSD-6M")
      .with_delivery_date(kDelivery)
      .with_base_currency(Currency::EUR)
      .with_quote_currency(Currency::USD);
}

// Dealt on the evaluation date at an outright price, so the contract rate is known without looking
// at the market's spot.
FxForwardTrade forward(double price, Side side = Side::LongReceive) {
  return {eur_usd().with_forward_price(price).build(), kNotional, kToday, side};
}

// The trade date is a parameter because points become a contract rate only through the spot of the
// day they were dealt on. The default, kToday, is the evaluation date, where that spot is the
// market's own.
FxForwardTrade by_points(double points, Side side = Side::LongReceive, Date trade_date = kToday) {
  return {eur_usd().with_forward_points(points).build(), kNotional, trade_date, side};
}

// A forward on any pair, dealt today at `price` quote units per base unit.
FxForwardTrade forward_on(Currency base, Currency quote, double price, double notional, Side side) {
  // The notional counts base units, so for USD/EUR at 0.96 a notional of 1e6 is 1 million USD
  // against 960,000 EUR.
  return {MakeFxForward()
              .with_identifier(std::string(as_str(base)) + std::string(as_str(quote)) + "-6M")
              .with_delivery_date(kDelivery)
              .with_base_currency(base)
              .with_quote_currency(quote)
              .with_forward_price(price)
              .build(),
          notional, kToday, side};
}

// The pricer takes ownership of the policy and lives for one call, so a caller that prices
// repeatedly must supply a new policy each time. A null policy is accepted here and surfaces as
// the pricer's own error.
EvaluationResults evaluate(const FxForwardTrade& trade, std::vector<Request> requests, const PricingContext& context,
                           std::unique_ptr<DiscountPolicy> policy = usd_csa()) {
  return FxForwardPricer(std::move(policy)).evaluate(trade, requests, context);
}

// Covered parity for EUR/USD: EUR is discounted on its collateral curve and USD on SOFR. The base
// currency's factor is on top, so a EUR factor above the USD one puts the outright above the spot
// 1.0305.
double outright(const testing::ClosedFormMarket& market) {
  return 1.0305 * testing::discount_factor(market, kEurCollateral, kDelivery) /
         testing::discount_factor(market, kSofrIndex, kDelivery);
}

// The price of 1.05 must not influence the result, since the fair rate depends on the market
// alone. The second check holds that a result not requested stays empty.
TEST(FxForwardPricer, FairRateIsSpotTimesTheRatioOfTheTwoDiscountFactors) {
  const auto market = fx_market();
  const EvaluationResults results = evaluate(forward(1.05), {Request::FairRate}, market.context());
  EXPECT_NEAR(*results.fair_rate, outright(market), 1e-14);
  EXPECT_FALSE(results.price);
}

// USD is both the quote and the collateral currency here, so no conversion at the spot enters the
// formula. The short side differs by the sign alone.
TEST(FxForwardPricer, ValueIsSignedNotionalTimesForwardLessPriceDiscountedInTheQuoteCurrency) {
  const auto market = fx_market();
  const double df_quote = testing::discount_factor(market, kSofrIndex, kDelivery);
  const struct {
    Side side;
    double sign;
  } cases[] = {{Side::LongReceive, 1.0}, {Side::PayShort, -1.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sign);
    const double value = *evaluate(forward(1.04, c.side), {Request::Value}, market.context()).price;
    EXPECT_NEAR(value, c.sign * kNotional * (outright(market) - 1.04) * df_quote, 1e-8);
  }
}

TEST(FxForwardPricer, ForwardGivenByPointsIsTheSameContractGivenByItsOutrightPrice) {
  // Dealt today, the contract rate is today's spot plus the points, a constant from then on:
  // value and sensitivities are those of the forward struck at that outright price.
  const auto market = fx_market();
  const PricingContext context = market.context();
  const double df_quote = testing::discount_factor(market, kSofrIndex, kDelivery);
  const std::vector<Request> requests = {Request::Value, Request::Sensitivities};
  // Negative points are included: on the spot 1.0305, points of 0.01, 0.05 and -0.02 give contract
  // rates of 1.0405, 1.0805 and 1.0105.
  for (const double points : {0.01, 0.05, -0.02}) {
    for (const auto& [side, sign] : {std::pair{Side::LongReceive, 1.0}, std::pair{Side::PayShort, -1.0}}) {
      SCOPED_TRACE(::testing::Message() << points << " " << sign);
      const EvaluationResults quoted = evaluate(by_points(points, side), requests, context);
      const EvaluationResults outright_priced = evaluate(forward(1.0305 + points, side), requests, context);
      EXPECT_NEAR(*quoted.price, sign * kNotional * (outright(market) - (1.0305 + points)) * df_quote, 1e-8);
      EXPECT_NEAR(*quoted.price, *outright_priced.price, 1e-8);
      // Equal keys are a precondition of the loop below, which reads both value lists by the same
      // index; hence an assertion that ends the test rather than an expectation. It also shows
      // that dealing by points adds no risk key of its own.
      ASSERT_EQ(quoted.sensitivities->instrument_keys(), outright_priced.sensitivities->instrument_keys());
      for (std::size_t i = 0; i < quoted.sensitivities->values().size(); ++i) {
        SCOPED_TRACE(quoted.sensitivities->instrument_keys()[i]);
        EXPECT_NEAR(quoted.sensitivities->values()[i], outright_priced.sensitivities->values()[i], 1e-6);
      }
    }
  }
}

TEST(FxForwardPricer, ForwardGivenByPointsAloneIsRefusedUnlessDealtOnTheEvaluationDate) {
  // The spot its points were added to is that of the day it was dealt: not in a market of
  // another day.
  const PricingContext context = fx_market().context();
  // One trade date before the evaluation date and one after it, since either way the market's spot
  // is not the one the points were added to.
  const struct {
    Date trade_date;
    const char* text;
  } cases[] = {
      {Date(2024, 12, 31),
       "Invalid value error: FX forward EURUSD-6M is given by forward points alone and was traded on 2024-12-31, not "
       "on the evaluation date 2025-01-02: the spot its points apply to is unknown, so give its outright forward price"},
      {Date(2025, 1, 3),
       "Invalid value error: FX forward EURUSD-6M is given by forward points alone and was traded on 2025-01-03, not "
       "on the evaluation date 2025-01-02: the spot its points apply to is unknown, so give its outright forward price"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.trade_date.to_string());
    for (const Request request : {Request::Value, Request::Sensitivities}) {
      expect_cv_error([&] { (void)evaluate(by_points(0.01, Side::PayShort, c.trade_date), {request}, context); },
                      CvErrorKind::InvalidValue, c.text);
      // The refusal leaves evaluate() by an exception, also for sensitivities. Recording left on
      // would carry over into whatever is evaluated next.
      EXPECT_FALSE(Tape::is_recording());
    }
  }
  // The outright rate needs no contract rate.
  const double fair = *evaluate(by_points(0.01, Side::LongReceive, Date(2024, 12, 31)), {Request::FairRate}, context).fair_rate;
  EXPECT_NEAR(fair, outright(fx_market()), 1e-14);
  // Given its outright price as well, the points are not needed.
  const FxForwardTrade both({eur_usd().with_forward_price(1.04).with_forward_points(0.01).build()}, kNotional,
                            Date(2024, 12, 31), Side::LongReceive);
  // Compared exactly, since both trades should go through the same arithmetic. Had the points been
  // used, the contract rate would be 1.0305 + 0.01 = 1.0405 instead of 1.04, moving the value by
  // 0.0005 * 2.5 million = 1,250 USD before discounting.
  EXPECT_EQ(*evaluate(both, {Request::Value}, context).price, *evaluate(forward(1.04), {Request::Value}, context).price);
}

TEST(FxForwardPricer, ForwardWithNeitherPriceNorPointsIsRefused) {
  // The builder refuses one; a forward constructed without it meets the pricer's own check.
  const FxForwardTrade bare(FxForward(std::nullopt, std::nullopt, "EURUSD-BARE", false, std::nullopt, std::nullopt,
                                      kDelivery, DayCounter::Actual360, Currency::EUR, Currency::USD),
                            kNotional, kToday, Side::LongReceive);
  expect_cv_error([&] { (void)evaluate(bare, {Request::Value}, fx_market().context()); }, CvErrorKind::InvalidValue,
                  "Invalid value error: FX forward EURUSD-BARE has neither a forward price nor forward points");
}

TEST(FxForwardPricer, ForwardStruckAtItsFairRateIsWorthZero) {
  const PricingContext context = fx_market().context();
  // The price 1.0 is a placeholder, needed only to build the trade. The rate read back becomes the
  // price of a second forward, which ties the two formulas together without using the closed form.
  const double fair = *evaluate(forward(1.0), {Request::FairRate}, context).fair_rate;
  EXPECT_NEAR(*evaluate(forward(fair), {Request::Value}, context).price, 0.0, 1e-8);
}

TEST(FxForwardPricer, SensitivitiesMatchRepricingWithEachInputMoved) {
  const auto market = fx_market();
  // One trade on each side, at prices on either side of 1.0305 + 0.03, so that the signs of the
  // derivatives are exercised as well as their sizes.
  for (const auto& trade : {forward(1.04), forward(1.09, Side::PayShort)}) {
    const EvaluationResults results = evaluate(trade, {Request::Sensitivities}, market.context());
    const auto& keys = results.sensitivities->instrument_keys();
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    EXPECT_NE(std::find(keys.begin(), keys.end(), "EUR/USD"), keys.end());
    // The callback asks for the value alone, so the repriced numbers do not come from the
    // sensitivities under test.
    testing::expect_sensitivities_match_repricing(*results.sensitivities, market, [&](const PricingContext& c) {
      return *evaluate(trade, {Request::Value}, c).price;
    });
  }
}

TEST(FxForwardPricer, AForwardQuotedInAnotherCurrencyIsWorthItsMirrorImageInTheCollateralCurrency) {
  // Buying 1 million USD at 0.96 EUR each is selling 960,000 EUR at 1/0.96 USD each: one
  // deal, worth the same in USD whichever way it is written.
  const auto market = fx_market();
  const PricingContext context = market.context();
  const std::vector<Request> requests = {Request::Value, Request::FairRate, Request::Sensitivities};
  const EvaluationResults usd_eur =
      evaluate(forward_on(Currency::USD, Currency::EUR, 0.96, 1e6, Side::LongReceive), requests, context);
  // The mirror swaps the currencies, inverts the price, restates the notional in EUR and flips the
  // side. The USD leg comes back as 0.96e6 * (1 / 0.96) = 1 million.
  const EvaluationResults eur_usd =
      evaluate(forward_on(Currency::EUR, Currency::USD, 1.0 / 0.96, 0.96e6, Side::PayShort), requests, context);
  const double df_usd = testing::discount_factor(market, kSofrIndex, kDelivery);
  const double df_eur = testing::discount_factor(market, kEurCollateral, kDelivery);
  // 1 million USD received, 960,000 EUR paid and converted at the spot, each discounted.
  EXPECT_NEAR(*usd_eur.price, 1e6 * (df_usd - 0.96 * 1.0305 * df_eur), 1e-8);
  // The tolerance is relative because 1 / 0.96 is not exact in binary and the two forms multiply
  // and divide in a different order.
  EXPECT_NEAR(*usd_eur.price, *eur_usd.price, 1e-10 * std::fabs(*eur_usd.price));
  // The outright stays a rate of the pair as written: EUR per USD.
  EXPECT_NEAR(*usd_eur.fair_rate, (1.0 / 1.0305) * df_usd / df_eur, 1e-14);

  const SensitivityMap& risk = *usd_eur.sensitivities;
  const auto& keys = risk.instrument_keys();
  ASSERT_EQ(keys, eur_usd.sensitivities->instrument_keys());
  // The market stores EUR/USD, and USD/EUR is its inverse. The risk has to land on the stored
  // rate, or the two ways of writing the deal would report it under different names.
  EXPECT_EQ(std::find(keys.begin(), keys.end(), "USD/EUR"), keys.end());
  // The comparison is by magnitude, so a large negative entry counts too. The largest one sets the
  // scale for all entries below, because a tolerance relative to each entry would be too strict
  // for one near zero.
  const double largest = std::fabs(*std::max_element(risk.values().begin(), risk.values().end(),
                                                     [](double a, double b) { return std::fabs(a) < std::fabs(b); }));
  for (std::size_t i = 0; i < keys.size(); ++i) {
    SCOPED_TRACE(keys[i]);
    EXPECT_NEAR(risk.values()[i], eur_usd.sensitivities->values()[i], 1e-10 * largest);
  }
  const double gap = testing::worst_repricing_gap(risk, market, [&](const PricingContext& c) {
    return *evaluate(forward_on(Currency::USD, Currency::EUR, 0.96, 1e6, Side::LongReceive), {Request::Value}, c).price;
  });
  EXPECT_LT(gap, 1e-8);
}

TEST(FxForwardPricer, ACrossThroughTheCollateralCurrencyHasSensitivitiesToBothStoredRates) {
  // EUR/GBP is not stored: it is EUR/USD over GBP/USD, and the value in GBP is converted at
  // GBP/USD.
  const auto market = testing::cross_market();
  // The implied spot is 1.0305 / 1.2212, about 0.8438 GBP per EUR, close to the price of 0.85.
  const auto trade = forward_on(Currency::EUR, Currency::GBP, 0.85, 1e6, Side::LongReceive);
  const EvaluationResults results =
      evaluate(trade, {Request::Value, Request::FairRate, Request::Sensitivities}, market.context());
  const double df_eur = testing::discount_factor(market, kEurCollateral, kDelivery);
  const double df_gbp = testing::discount_factor(market, testing::kGbpCollateral, kDelivery);
  const double outright = 1.0305 / 1.2212 * df_eur / df_gbp;
  EXPECT_NEAR(*results.fair_rate, outright, 1e-14);
  // The difference of rates is in GBP per EUR: it is discounted on the GBP curve first, then
  // multiplied by 1.2212 to give USD.
  EXPECT_NEAR(*results.price, 1e6 * (outright - 0.85) * df_gbp * 1.2212, 1e-8);

  const auto& keys = results.sensitivities->instrument_keys();
  for (const char* stored : {"EUR/USD", "GBP/USD"}) {
    EXPECT_NE(std::find(keys.begin(), keys.end(), stored), keys.end()) << stored;
  }
  // A sensitivity to a derived pair would count the same move twice beside those of the two rates
  // it is made from.
  for (const char* derived : {"EUR/GBP", "GBP/EUR", "USD/GBP"}) {
    EXPECT_EQ(std::find(keys.begin(), keys.end(), derived), keys.end()) << derived;
  }
  const double gap = testing::worst_repricing_gap(*results.sensitivities, market, [&](const PricingContext& c) {
    return *evaluate(trade, {Request::Value}, c).price;
  });
  EXPECT_LT(gap, 1e-8);
}

TEST(FxForwardPricer, AsksForTheConvertingRateOnlyWhereTheQuoteCurrencyIsNotTheCollateralCurrency) {
  // The pair's own rate comes first, then quote currency to USD, and the comparison depends on
  // that order. USD/EUR asks for EUR/USD too, although one is the inverse of the other.
  const struct {
    Currency base;
    Currency quote;
    std::vector<FxRequest> rates;
  } cases[] = {
      {Currency::EUR, Currency::USD, {{Currency::EUR, Currency::USD}}},
      {Currency::USD, Currency::EUR, {{Currency::USD, Currency::EUR}, {Currency::EUR, Currency::USD}}},
      {Currency::EUR, Currency::GBP, {{Currency::EUR, Currency::GBP}, {Currency::GBP, Currency::USD}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(as_str(c.base)) + "/" + std::string(as_str(c.quote)));
    const std::optional<MarketDataRequest> request =
        FxForwardPricer(usd_csa()).market_data_request(forward_on(c.base, c.quote, 1.0, 1.0, Side::LongReceive));
    // Both optionals must hold a value before the next line dereferences them.
    ASSERT_TRUE(request && request->fx_request());
    EXPECT_EQ(*request->fx_request(), c.rates);
  }
}

// The second list asks twice, with a value in between. Derivatives that accumulated from one
// request to the next would come out doubled, so the maps are compared for exact equality.
TEST(FxForwardPricer, RepeatedSensitivitiesRequestGetsTheSameMap) {
  const PricingContext context = fx_market().context();
  const auto once = evaluate(forward(1.04), {Request::Sensitivities}, context).sensitivities;
  const auto twice =
      evaluate(forward(1.04), {Request::Sensitivities, Request::Value, Request::Sensitivities}, context).sensitivities;
  EXPECT_EQ(*once, *twice);
}

// Discounts every currency on SOFR.
class SofrForEveryCurrency final : public DiscountPolicy {
 public:
  std::vector<MarketIndex> discount_indices() const override { return {kSofrIndex}; }

 private:
  // The argument is ignored, so base and quote currency receive the same index, matching the
  // single entry that discount_indices() reports.
  std::variant<MarketIndex, CvError> index_for(const Discountable&) const override { return kSofrIndex; }
};

TEST(FxForwardPricer, ForwardWhoseTwoCurrenciesShareACurveListsItOnce) {
  // Both currencies map to the SOFR curve: its sensitivity is the one curve's derivative, not
  // twice it. The outright is then the spot itself.
  const auto market = fx_market();
  const EvaluationResults results = evaluate(forward(0.9), {Request::Value, Request::Sensitivities}, market.context(),
                                             std::make_unique<SofrForEveryCurrency>());
  // The two discount factors cancel in the outright, leaving 1.0305 - 0.9 = 0.1305 USD per EUR, or
  // 326,250 USD on the notional before discounting.
  EXPECT_NEAR(*results.price, kNotional * (1.0305 - 0.9) * testing::discount_factor(market, kSofrIndex, kDelivery),
              1e-8);
  testing::expect_sensitivities_match_repricing(*results.sensitivities, market, [&](const PricingContext& c) {
    // Each repricing makes its own policy, because evaluate() consumes the one it is given.
    return *evaluate(forward(0.9), {Request::Value}, c, std::make_unique<SofrForEveryCurrency>()).price;
  });
}

TEST(FxForwardPricer, PointsThatMakeAContractRateNotAboveZeroAreRefusedAsSuchAPriceIs) {
  // The market's EUR/USD spot is 1.0305: points of -2 would deal at -0.9695 USD per EUR.
  const PricingContext context = fx_market().context();
  // The second value is the boundary: 1.0305 - 1.0305 is exactly zero, which is refused just like
  // a negative rate.
  for (const double points : {-2.0, -1.0305}) {
    SCOPED_TRACE(points);
    for (const Request request : {Request::Value, Request::Sensitivities}) {
      expect_cv_error([&] { (void)evaluate(by_points(points), {request}, context); }, CvErrorKind::InvalidValue,
                      "Invalid value error: FX forward EURUSD-6M is given by forward points " + json_float_text(points) +
                          ", which on the EUR/USD spot 1.0305 make a contract rate that is not positive: give forward "
                          "points above -1.0305, or the contract rate as forward_price");
      EXPECT_FALSE(Tape::is_recording());
    }
  }
  // Points above the remedy's bound deal at a small positive rate.
  const double value = *evaluate(by_points(-1.03), {Request::Value}, context).price;
  EXPECT_NEAR(value, *evaluate(forward(1.0305 - 1.03), {Request::Value}, context).price, 1e-8);
}

TEST(FxForwardPricer, EmptyRequestListStillFetchesTheMarketData) {
  auto market = fx_market();
  // Removes the last curve, which the expected message shows to be the EUR collateral curve. The
  // order of curves in fx_market() therefore matters to this test.
  market.curves.pop_back();
  const auto results = [&] { (void)evaluate(forward(1.04), {}, market.context()); };
  expect_cv_error(results, CvErrorKind::NotFound, "Not found error: Discount curve not found for index COLL:EUR/USD");
  const EvaluationResults empty = evaluate(forward(1.04), {}, fx_market().context());
  // With the market complete, an empty list is no error: the result carries the identifier and no
  // price.
  EXPECT_EQ(empty.identifier, "EURUSD-6M");
  EXPECT_FALSE(empty.price);
}

TEST(FxForwardPricer, RefusesWhatItCannotPrice) {
  auto without_rates = fx_market();
  without_rates.fx_rates.clear();
  // Without a policy the full evaluation stops at the market-data request, before any handler
  // runs, so its message differs from the one below.
  expect_cv_error([&] { (void)evaluate(forward(1.04), {Request::Value}, fx_market().context(), nullptr); },
                  CvErrorKind::InvalidValue, "Invalid value error: Missing market-data request for FX forward");
  const FxForwardPricer bare;
  FxForwardState state(MarketData{}, kToday);
  // Calling the handler directly goes round the request step and reaches its own policy check. The
  // state holds empty market data, so the error also shows that the policy is checked before any
  // curve or rate is looked up.
  expect_cv_error([&] { (void)bare.handle_value(forward(1.04), state); }, CvErrorKind::InvalidValue,
                  "Invalid value error: Discount policy required for FX forward pricing");
  // The curves are intact and only the rates are gone, so the failure comes from the currency
  // conversion. Just the kind of error is pinned; the text is printed if the kind is wrong.
  const auto no_path = [&] { (void)evaluate(forward(1.04), {Request::Value}, without_rates.context()); };
  try {
    no_path();
    ADD_FAILURE() << "priced without an FX path";
  } catch (const CvError& e) {
    EXPECT_EQ(e.kind(), CvErrorKind::NotFound) << e.text();
  }
}

TEST(FxForwardPricer, RecordingIsOffAfterEveryEvaluationAndTheTapeDoesNotGrow) {
  const PricingContext context = fx_market().context();
  auto broken = fx_market();
  broken.curves.pop_back();
  const PricingContext failing = broken.context();
  (void)evaluate(forward(1.04), {Request::Value, Request::Sensitivities}, context);
  // Read after one complete evaluation, so that whatever the first run leaves on the tape is part
  // of the baseline.
  const std::size_t size = Tape::size();
  for (int i = 0; i < 100; ++i) {
    (void)evaluate(forward(1.04), {Request::Value, Request::Sensitivities}, context);
    EXPECT_FALSE(Tape::is_recording());
    // A failing evaluation follows each successful one, so entries left behind by an exception
    // would pile up over the 100 rounds.
    EXPECT_THROW((void)evaluate(forward(1.04), {Request::Value}, failing), CvError);
    EXPECT_FALSE(Tape::is_recording());
  }
  (void)evaluate(forward(1.04), {Request::Value, Request::Sensitivities}, context);
  // The last evaluation before this reading is the same as the one before the baseline, which
  // makes the two sizes comparable.
  EXPECT_EQ(Tape::size(), size);
}

}  // namespace fx_forward_pricer_test
}  // namespace corvane
