/*
 * Checks how a rate futures is priced off a SOFR discount curve: the price must be 100 less the
 * simple forward rate in percent, and the sensitivities must agree with finite differences taken
 * quote by quote. The trades come from one builder helper and are mostly priced through one
 * evaluate helper, which stops the tape first. The tests share one set of market inputs and one
 * pricing context, while the shifted runs make contexts of their own. Missing market data must end
 * in a NotFound error with the tape not recording.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ad/tape.hpp"
#include "indices/rate_index_details.hpp"
#include "instruments/rates/make_rate_futures.hpp"
#include "pricers/rates/rate_futures_pricer.hpp"
#include "rates/ad_curve_element.hpp"
#include "support/example_market_inputs.hpp"
#include "support/expect_cv_error.hpp"
#include "support/finite_difference.hpp"
#include "support/sofr_indices.hpp"

namespace corvane {
namespace {

const Date kStart(2025, 6, 18);
const Date kEnd(2025, 9, 17);

RateFuturesTrade futures(double contracts = 1.0, Side side = Side::LongReceive, double traded_price = 95.5,
                         const MarketIndex& index = kSofr) {
  return {MakeRateFutures()
              .with_identifier("SR3M5")
              .with_market_index(index)
              .with_start_date(kStart)
              .with_end_date(kEnd)
              .with_futures_price(traded_price)
              .build(),
          contracts, Date(2025, 1, 15), side};
}

EvaluationResults evaluate(const RateFuturesTrade& position, std::vector<Request> requests,
                           const PricingContext& context) {
  // Starts the valuation with the tape stopped, whatever an earlier one left behind, so that the
  // runs being compared begin alike.
  Tape::stop_recording();
  return RateFuturesPricer().evaluate(position, requests, context);
}

class RateFuturesPricerTest : public ::testing::Test {
 protected:
  // Runs once for the suite, so the tests must leave the inputs and the context as they found
  // them; a changed quote goes through with_quote_mid instead.
  static void SetUpTestSuite() {
    inputs_ = new testing::ExampleMarketInputs({.curves = {kSofr}});
    context_ = new PricingContext(inputs_->context());
  }
  static void TearDownTestSuite() {
    // Freed in the reverse of the order they were made in, the context having been made from the
    // inputs.
    delete context_;
    delete inputs_;
  }
  static testing::ExampleMarketInputs* inputs_;
  static PricingContext* context_;
};

testing::ExampleMarketInputs* RateFuturesPricerTest::inputs_ = nullptr;
PricingContext* RateFuturesPricerTest::context_ = nullptr;

TEST_F(RateFuturesPricerTest, PriceIsOneHundredLessTheForwardInPercent) {
  const RateDefinition definition = kSofr.rate_index_details()->rate_definition();
  // The ratio of discount factors less one, divided by the accrual, is the forward rate under
  // simple compounding only, so the test stops here for an index that compounds otherwise. A
  // forward of 0.04 would give a price of 100 - 4 = 96.
  ASSERT_EQ(definition.compounding(), Compounding::Simple);
  const ADCurveElement& curve = context_->constructed_elements().discount_curve(kSofr)->curve();
  const double accrual = definition.day_counter().year_fraction(kStart, kEnd);
  const double forward = (value(curve.discount_factor(kStart)) / value(curve.discount_factor(kEnd)) - 1.0) / accrual;
  const double price = *evaluate(futures(), {Request::Value}, *context_).price;
  EXPECT_GT(price, 90.0);
  EXPECT_NEAR(price, 100.0 - 100.0 * forward, 1e-12);
}

TEST_F(RateFuturesPricerTest, NeitherSizeNorSideNorTradedPriceEnter) {
  const std::vector<Request> both{Request::Value, Request::Sensitivities};
  const EvaluationResults reference = evaluate(futures(), both, *context_);
  // Each trade departs from the reference in one respect: 25 contracts, the short side, or a
  // traded price of 80. The comparison is exact, with no tolerance for rounding.
  for (const RateFuturesTrade& other : {futures(25.0), futures(1.0, Side::PayShort), futures(1.0, Side::LongReceive, 80.0)}) {
    const EvaluationResults results = evaluate(other, both, *context_);
    EXPECT_EQ(results.price, reference.price);
    EXPECT_EQ(results.sensitivities, reference.sensitivities);
  }
}

TEST_F(RateFuturesPricerTest, SensitivitiesMatchRebootstrapping) {
  const EvaluationResults results = evaluate(futures(), {Request::Sensitivities}, *context_);
  const SensitivityMap& map = *results.sensitivities;
  std::vector<std::string> expected = inputs_->curves().front().quotes;
  // The map lists its keys in sorted order, so the curve's quotes are sorted before the two are
  // compared.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(map.instrument_keys(), expected);
  for (std::size_t i = 0; i < map.instrument_keys().size(); ++i) {
    const std::string& label = map.instrument_keys()[i];
    SCOPED_TRACE(label);
    const auto moved = [&](double mid) {
      // The shifted inputs are a temporary that lives to the end of this statement, long enough
      // because the price is copied out as a double.
      return *evaluate(futures(), {Request::Value}, inputs_->with_quote_mid(label, mid).context()).price;
    };
    const double reference = central_difference(moved, *inputs_->quote_mid(label), 1e-5);
    // The floor is the bootstraps' own noise: each stops within 1e-12 of its quotes.
    EXPECT_NEAR(map.values()[i], reference, 1e-6 * std::fabs(reference) + 1e-7);
  }
}

TEST_F(RateFuturesPricerTest, NamesWhatIsMissing) {
  // The request list is empty, so the missing curve must be reported even when no result is asked
  // for.
  expect_cv_error([&] { (void)evaluate(futures(1.0, Side::LongReceive, 95.5, MarketIndexKind::ESTR), {}, *context_); },
                  CvErrorKind::NotFound, "Not found error: Discount curve not found for index ESTR");
  // Handlers called on a state the provider never filled.
  RateFuturesState empty;
  expect_cv_error([&] { (void)RateFuturesPricer().handle_value(futures(), empty); }, CvErrorKind::NotFound,
                  "Not found error: MarketDataResponse not available.");
  // Fixes the state before the next call, so that the same check after it shows that a failed
  // sensitivity run leaves no recording open.
  EXPECT_FALSE(Tape::is_recording());
  expect_cv_error([&] { (void)RateFuturesPricer().handle_sensitivities(futures(), empty); }, CvErrorKind::NotFound,
                  "Not found error: MarketDataResponse not available.");
  EXPECT_FALSE(Tape::is_recording());
}

}  // namespace
}  // namespace corvane
