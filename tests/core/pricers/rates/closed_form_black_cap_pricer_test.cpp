#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ad/tape.hpp"
#include "discounting/single_curve_csa_discount_policy.hpp"
#include "indices/rate_index_details.hpp"
#include "instruments/rates/make_cap_floor.hpp"
#include "pricers/rates/closed_form_black_cap_pricer.hpp"
#include "pricers/rates/closed_form_black_caplet_pricer.hpp"
#include "rates/ad_curve_element.hpp"
#include "support/example_market_inputs.hpp"
#include "support/expect_cv_error.hpp"
#include "support/finite_difference.hpp"

namespace corvane {
namespace {

const MarketIndex kSofr(MarketIndexKind::SOFR);
const MarketIndex kTermSofr3m(MarketIndexKind::TermSOFR3m);
const Date kTradeDate(2025, 1, 15);
constexpr double kNotional = 1e7;

CapFloor cap_floor(CapFloorType type, double strike, Date start = Date(2025, 4, 15), Date maturity = Date(2035, 4, 15)) {
  return MakeCapFloor()
      .with_identifier(type == CapFloorType::Cap ? "USD-CAP-10Y" : "USD-FLOOR-10Y")
      .with_notional(kNotional)
      .with_strike(strike)
      .with_start_date(start)
      .with_maturity_date(maturity)
      .with_currency(Currency::USD)
      .with_market_index(kTermSofr3m)
      .with_cap_floor_type(type)
      .build();
}

CapFloorTrade trade(CapFloor cap, Side side = Side::LongReceive, Date trade_date = kTradeDate) {
  return {std::move(cap), kNotional, trade_date, side};
}

std::unique_ptr<DiscountPolicy> sofr_csa() {
  return std::make_unique<SingleCurveCSADiscountPolicy>(kSofr, Currency::USD);
}

EvaluationResults evaluate(const CapFloorTrade& position, std::vector<Request> requests,
                           const PricingContext& context) {
  Tape::stop_recording();
  return ClosedFormBlackCapPricer(sofr_csa()).evaluate(position, requests, context);
}

class ClosedFormBlackCapPricerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    inputs_ = new testing::ExampleMarketInputs({.curves = {kSofr, kTermSofr3m}, .surfaces = {kTermSofr3m}});
    context_ = new PricingContext(inputs_->context());
  }
  static void TearDownTestSuite() {
    delete context_;
    delete inputs_;
  }

  static testing::ExampleMarketInputs* inputs_;
  static PricingContext* context_;
};

testing::ExampleMarketInputs* ClosedFormBlackCapPricerTest::inputs_ = nullptr;
PricingContext* ClosedFormBlackCapPricerTest::context_ = nullptr;

TEST_F(ClosedFormBlackCapPricerTest, CapMinusFloorIsTheDiscountedForwardsOverTheStrike) {
  constexpr double kStrike = 0.041;
  const CapFloorTrade cap = trade(cap_floor(CapFloorType::Cap, kStrike));
  const CapFloorTrade floor = trade(cap_floor(CapFloorType::Floor, kStrike));
  const double difference =
      *evaluate(cap, {Request::Value}, *context_).price - *evaluate(floor, {Request::Value}, *context_).price;

  const RateDefinition definition = kTermSofr3m.rate_index_details()->rate_definition();
  const ADCurveElement& forward_curve = context_->constructed_elements().discount_curve(kTermSofr3m)->curve();
  const ADCurveElement& discount_curve = context_->constructed_elements().discount_curve(kSofr)->curve();
  double forwards = 0.0;
  for (const CapletFloorlet& c : cap.instrument().caplets()) {
    const double accrual = definition.day_counter().year_fraction(c.start_accrual_date(), c.end_accrual_date());
    const double forward = value(forward_curve.forward_rate(c.start_accrual_date(), c.end_accrual_date(),
                                                            definition.compounding(), definition.frequency()));
    forwards += kNotional * accrual * value(discount_curve.discount_factor(c.payment_date())) * (forward - kStrike);
  }
  EXPECT_EQ(cap.instrument().caplets().size(), 40u);
  EXPECT_NEAR(difference, forwards, 1e-9 * kNotional);
}

TEST_F(ClosedFormBlackCapPricerTest, ACapIsWorthItsCapletsPricedOneByOne) {
  const CapFloorTrade cap = trade(cap_floor(CapFloorType::Cap, 0.04));
  const EvaluationResults whole = evaluate(cap, {Request::Value, Request::Sensitivities}, *context_);
  double sum = 0.0;
  std::vector<double> exposures(whole.sensitivities->exposure().size(), 0.0);
  for (const CapletFloorlet& caplet : cap.instrument().caplets()) {
    Tape::stop_recording();
    const EvaluationResults one = ClosedFormBlackCapletPricer(sofr_csa())
                                      .evaluate(CapletFloorletTrade(caplet, kNotional, kTradeDate, Side::LongReceive),
                                                std::vector<Request>{Request::Value, Request::Sensitivities}, *context_);
    sum += *one.price;
    ASSERT_EQ(one.sensitivities->instrument_keys(), whole.sensitivities->instrument_keys());
    for (std::size_t i = 0; i < exposures.size(); ++i) exposures[i] += one.sensitivities->exposure()[i];
  }
  EXPECT_NEAR(*whole.price, sum, 1e-12 * sum);
  for (std::size_t i = 0; i < exposures.size(); ++i) {
    SCOPED_TRACE(whole.sensitivities->instrument_keys()[i]);
    EXPECT_NEAR(whole.sensitivities->exposure()[i], exposures[i], 1e-9 * std::fabs(exposures[i]) + 1e-9);
  }
}

TEST_F(ClosedFormBlackCapPricerTest, SensitivitiesMatchRebuiltMarkets) {
  const CapFloorTrade cap = trade(cap_floor(CapFloorType::Cap, 0.042, Date(2025, 4, 15), Date(2028, 4, 17)));
  // Sensitivities alone value first, and give what Value then Sensitivities give.
  const EvaluationResults alone = evaluate(cap, {Request::Sensitivities}, *context_);
  const EvaluationResults results = evaluate(cap, {Request::Value, Request::Sensitivities}, *context_);
  EXPECT_FALSE(alone.price);
  EXPECT_EQ(alone.sensitivities, results.sensitivities);
  // A second sweep would add into the adjoints of the first: a repeat gets the first map.
  EXPECT_EQ(evaluate(cap, {Request::Sensitivities, Request::Value, Request::Sensitivities}, *context_).sensitivities,
            results.sensitivities);
  const SensitivityMap& map = *results.sensitivities;
  for (std::size_t i = 0; i < map.instrument_keys().size(); ++i) {
    const std::string& label = map.instrument_keys()[i];
    SCOPED_TRACE(label);
    const auto moved = [&](double mid) {
      return *evaluate(cap, {Request::Value}, inputs_->with_quote_mid(label, mid).context()).price;
    };
    const double reference = central_difference(moved, *inputs_->quote_mid(label), 1e-5);
    // The floor is the bootstraps' own noise: each stops within 1e-12 of its quotes.
    EXPECT_NEAR(map.exposure()[i], reference, 1e-6 * std::fabs(reference) + 1e-3);
  }
}

TEST_F(ClosedFormBlackCapPricerTest, EveryCapletIsValuedSoAnExpiredOneFailsTheCap) {
  // The first caplet accrues from the trade date: no time to expiry is left.
  const CapFloorTrade spot_start = trade(cap_floor(CapFloorType::Cap, 0.04, kTradeDate, Date(2027, 1, 15)));
  expect_cv_error([&] { (void)evaluate(spot_start, {Request::Value}, *context_); }, CvErrorKind::InvalidValue,
                  "Invalid value error: time to expiry must be positive");
  EXPECT_FALSE(Tape::is_recording());
  const CapFloorTrade zero_strike = trade(cap_floor(CapFloorType::Floor, 0.0));
  expect_cv_error([&] { (void)evaluate(zero_strike, {Request::Sensitivities}, *context_); },
                  CvErrorKind::InvalidValue, "Invalid value error: strike must be positive");
  EXPECT_FALSE(Tape::is_recording());
}

TEST_F(ClosedFormBlackCapPricerTest, NamesTheMissingCurve) {
  const CapFloorTrade cap = trade(cap_floor(CapFloorType::Cap, 0.04));
  const PricingContext sofr_only = testing::ExampleMarketInputs({.curves = {kSofr}, .surfaces = {}}).context();
  expect_cv_error([&] { (void)evaluate(cap, {Request::Value}, sofr_only); }, CvErrorKind::NotFound,
                  "Not found error: Discount curve not found for index TermSOFR3m");
}

}  // namespace
}  // namespace corvane
