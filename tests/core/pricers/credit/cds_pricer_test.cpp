#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ad/tape.hpp"
#include "discounting/single_curve_csa_discount_policy.hpp"
#include "pricers/credit/cds_pricer.hpp"
#include "rates/ad_curve_element.hpp"
#include "support/example_market_inputs.hpp"
#include "support/expect_cv_error.hpp"
#include "support/finite_difference.hpp"
#include "support/sofr_indices.hpp"
#include "time/schedule.hpp"

namespace corvane {
namespace {

const MarketIndex kAcme = MarketIndex::credit("ACME");
const Date kReference(2025, 1, 15);
constexpr double kCdsNotional = 1e7;

CdsTrade cds(double spread, Date start, Date maturity, Side side = Side::LongReceive, double notional = kCdsNotional,
             Currency currency = Currency::USD, double recovery = 0.4) {
  return {CreditDefaultSwap("ACME-CDS", kAcme, kSofr, currency, start, maturity, spread, recovery,
                            Frequency::Quarterly, DayCounter::Actual360),
          notional, kReference, side};
}

EvaluationResults evaluate(const CdsTrade& position, std::vector<Request> requests, const PricingContext& context) {
  Tape::stop_recording();
  return CdsPricer(std::make_unique<SingleCurveCSADiscountPolicy>(kSofr, Currency::USD))
      .evaluate(position, requests, context);
}

class CdsPricerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    inputs_ = new testing::ExampleMarketInputs({.curves = {kSofr}, .credit_curves = {kAcme}});
    context_ = new PricingContext(inputs_->context());
  }
  static void TearDownTestSuite() {
    delete context_;
    delete inputs_;
  }
  static testing::ExampleMarketInputs* inputs_;
  static PricingContext* context_;
};

testing::ExampleMarketInputs* CdsPricerTest::inputs_ = nullptr;
PricingContext* CdsPricerTest::context_ = nullptr;

// The two legs summed here from the curves' plain discount factors and survivals.
struct PlainLegs {
  double annuity = 0.0;
  double protection = 0.0;
};

PlainLegs sum_legs(const CdsTrade& position, const PricingContext& context, const MarketIndex& discounting = kSofr) {
  const CreditDefaultSwap& c = position.instrument();
  const ADCurveElement& discount = context.constructed_elements().discount_curve(discounting)->curve();
  const ADCurveElement& survival = context.constructed_elements().credit_curves.at(kAcme).curve();
  const std::vector<Date> dates = MakeSchedule(c.start_date(), c.maturity_date()).with_frequency(c.premium_frequency()).build().dates();
  PlainLegs legs;
  double before = dates.front() > kReference ? value(survival.discount_factor(dates.front())) : 1.0;
  for (std::size_t i = 1; i < dates.size(); ++i) {
    if (dates[i] <= kReference) continue;
    const double df = value(discount.discount_factor(dates[i]));
    const double now = value(survival.discount_factor(dates[i]));
    legs.annuity += df * 0.5 * (before + now) * c.day_counter().year_fraction(dates[i - 1], dates[i]);
    legs.protection += df * (before - now) * (1.0 - c.recovery());
    before = now;
  }
  return legs;
}

TEST_F(CdsPricerTest, LegsMatchAnIndependentSum) {
  const struct {
    const char* name;
    Date start;
    Date maturity;
  } cases[] = {
      {"starting today", kReference, Date(2030, 3, 20)},
      {"forward starting", Date(2026, 3, 20), Date(2031, 3, 20)},
      {"started before today: the running period accrues in full", Date(2024, 9, 20), Date(2029, 12, 20)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CdsTrade position = cds(0.01, c.start, c.maturity);
    Tape::stop_recording();
    const CdsPricer pricer;  // no policy: the CDS's own discount index
    CdsState state(context_->handle_request(*pricer.market_data_request(position)));
    const CdsLegs legs = pricer.legs(position, state);
    const PlainLegs expected = sum_legs(position, *context_);
    EXPECT_NEAR(legs.annuity.value(), expected.annuity, 1e-13);
    EXPECT_NEAR(legs.protection.value(), expected.protection, 1e-13);
    const double value = *evaluate(position, {Request::Value}, *context_).price;
    EXPECT_NEAR(value, (expected.protection - 0.01 * expected.annuity) * kCdsNotional, 1e-6);
  }
}

TEST_F(CdsPricerTest, ACdsOnAQuotesOwnTermsAtItsSpreadValuesToZero) {
  const CreditCurveConfiguration& curve = inputs_->credit_curves().front();
  for (const std::string& identifier : curve.quotes) {
    SCOPED_TRACE(identifier);
    const std::string tenor = identifier.substr(identifier.rfind('_') + 1);
    const CdsTrade position = cds(*inputs_->quote_mid(identifier), kReference, kReference + Period::parse(tenor),
                                  Side::LongReceive, 1.0, Currency::USD, curve.recovery);
    // The strip solves each hazard rate to 1e-12 in the value per unit notional.
    EXPECT_NEAR(*evaluate(position, {Request::Value}, *context_).price, 0.0, 1e-10);
  }
}

TEST_F(CdsPricerTest, TheFairSpreadPricesTheTradeToZeroWhateverItsSizeAndSide) {
  const Date maturity(2032, 6, 20);
  const double fair = *evaluate(cds(0.02, kReference, maturity), {Request::FairRate}, *context_).fair_rate;
  EXPECT_GT(fair, 0.009);
  EXPECT_LT(fair, 0.013);
  EXPECT_EQ(*evaluate(cds(0.05, kReference, maturity, Side::PayShort, 3e6), {Request::FairRate}, *context_).fair_rate,
            fair);
  EXPECT_NEAR(*evaluate(cds(fair, kReference, maturity), {Request::Value}, *context_).price, 0.0, 1e-12 * kCdsNotional);
}

TEST_F(CdsPricerTest, TheSideSignsValueAndSensitivities) {
  const std::vector<Request> both{Request::Value, Request::Sensitivities};
  const Date maturity(2030, 3, 20);
  const EvaluationResults bought = evaluate(cds(0.005, kReference, maturity), both, *context_);
  const EvaluationResults sold = evaluate(cds(0.005, kReference, maturity, Side::PayShort), both, *context_);
  const EvaluationResults doubled =
      evaluate(cds(0.005, kReference, maturity, Side::LongReceive, 2 * kCdsNotional), both, *context_);
  EXPECT_EQ(*sold.price, -*bought.price);
  EXPECT_NEAR(*doubled.price, 2.0 * *bought.price, 1e-12 * std::fabs(*doubled.price));
  ASSERT_EQ(sold.sensitivities->instrument_keys(), bought.sensitivities->instrument_keys());
  for (std::size_t i = 0; i < bought.sensitivities->values().size(); ++i) {
    EXPECT_EQ(sold.sensitivities->values()[i], -bought.sensitivities->values()[i]);
  }
}

TEST_F(CdsPricerTest, SensitivitiesMatchRebuiltCurves) {
  const CdsTrade position = cds(0.008, kReference, Date(2031, 6, 20));
  // FairRate in between clears the price, so the sensitivities value again: the same map.
  const EvaluationResults results =
      evaluate(position, {Request::Value, Request::FairRate, Request::Sensitivities}, *context_);
  EXPECT_EQ(results.sensitivities, evaluate(position, {Request::Sensitivities}, *context_).sensitivities);
  const SensitivityMap& map = *results.sensitivities;
  std::vector<std::string> expected = inputs_->curves().front().quotes;
  expected.insert(expected.end(), inputs_->credit_curves().front().quotes.begin(),
                  inputs_->credit_curves().front().quotes.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(map.instrument_keys(), expected);
  // Every quote moved re-bootstraps both curves: a SOFR quote moves the survival curve
  // stripped over SOFR as well as the discounting.
  for (std::size_t i = 0; i < map.instrument_keys().size(); ++i) {
    const std::string& label = map.instrument_keys()[i];
    SCOPED_TRACE(label);
    const auto moved = [&](double mid) {
      return *evaluate(position, {Request::Value}, inputs_->with_quote_mid(label, mid).context()).price;
    };
    const double reference = central_difference(moved, *inputs_->quote_mid(label), 1e-5);
    // The floor is the bootstraps' own noise: each stops within 1e-12 of its quotes.
    EXPECT_NEAR(map.values()[i], reference, 1e-6 * std::fabs(reference) + 1e-3);
  }
}

TEST_F(CdsPricerTest, AMaturedCdsIsWorthNothingAndHasNoParSpread) {
  const CdsTrade matured = cds(0.01, Date(2023, 1, 15), Date(2025, 1, 15));
  EXPECT_EQ(*evaluate(matured, {Request::Value}, *context_).price, 0.0);
  expect_cv_error([&] { (void)evaluate(matured, {Request::FairRate}, *context_); }, CvErrorKind::InvalidValue,
                  "Invalid value error: CDS risky annuity is zero; cannot compute par spread");
  EXPECT_FALSE(Tape::is_recording());
}

const MarketIndex kEstr(MarketIndexKind::ESTR);
const MarketIndex kEurUnderUsd = MarketIndex::collateral(Currency::EUR, Currency::USD);

CdsTrade euro_cds(MarketIndex discount) {
  return {CreditDefaultSwap("ACME-EUR", kAcme, std::move(discount), Currency::EUR, kReference, Date(2030, 3, 20), 0.01,
                            0.4, Frequency::Quarterly, DayCounter::Actual360),
          kCdsNotional, kReference, Side::LongReceive};
}

// Under a SOFR CSA a EUR CDS is discounted on the EUR/USD collateral curve, whatever its own
// discount index: the policy lists only SOFR, so the request asks for the curve it answers
// with too, and a context that builds that curve values the CDS on it.
TEST(CdsPricer, AsksForTheCurveThePolicyDiscountsACdsInAnotherCurrencyOn) {
  const CdsTrade euro = euro_cds(kEstr);
  const CdsPricer pricer(std::make_unique<SingleCurveCSADiscountPolicy>(kSofr, Currency::USD));
  const std::vector<ConstructedElementRequest> expected{{ConstructedElementKind::DiscountCurve, kEstr},
                                                        {ConstructedElementKind::CreditCurve, kAcme},
                                                        {ConstructedElementKind::DiscountCurve, kSofr},
                                                        {ConstructedElementKind::DiscountCurve, kEurUnderUsd}};
  EXPECT_EQ(*pricer.market_data_request(euro)->constructed_elements_request(), expected);
  // A USD CDS asks for its SOFR curve once.
  EXPECT_EQ(pricer.market_data_request(cds(0.01, kReference, Date(2030, 3, 20)))->constructed_elements_request()->size(),
            2u);

  const PricingContext context =
      testing::ExampleMarketInputs({.curves = {kSofr, kEstr, kEurUnderUsd}, .credit_curves = {kAcme}}).context();
  const PlainLegs legs = sum_legs(euro, context, kEurUnderUsd);
  const double value = *evaluate(euro, {Request::Value}, context).price;
  EXPECT_NEAR(value, (legs.protection - 0.01 * legs.annuity) * kCdsNotional, 1e-6);
  EXPECT_EQ(value, *evaluate(euro_cds(kEurUnderUsd), {Request::Value}, context).price);
}

TEST_F(CdsPricerTest, NamesTheMissingCurve) {
  // A EUR CDS under a SOFR CSA is discounted on a collateral curve this context does not build.
  expect_cv_error([&] { (void)evaluate(euro_cds(kEurUnderUsd), {Request::FairRate}, *context_); },
                  CvErrorKind::NotFound, "Not found error: Discount curve not found for index COLL:EUR/USD");
  EXPECT_FALSE(Tape::is_recording());
  const PricingContext no_credit = testing::ExampleMarketInputs({.curves = {kSofr}}).context();
  expect_cv_error([&] { (void)evaluate(cds(0.01, kReference, Date(2030, 3, 20)), {}, no_credit); },
                  CvErrorKind::NotFound, "Not found error: Credit curve not found for index CREDIT:ACME");
}

}  // namespace
}  // namespace corvane
