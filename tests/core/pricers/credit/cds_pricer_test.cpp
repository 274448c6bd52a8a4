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
  return CdsPricer().evaluate(position, requests, context);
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
  const ADCurveElement& survival = context.constructed_elements().credit_curves.at(c.credit_index()).curve();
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
    const CdsPricer pricer;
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
const MarketIndex kTermSofr6m(MarketIndexKind::TermSOFR6m);
const MarketIndex kEurUnderUsd = MarketIndex::collateral(Currency::EUR, Currency::USD);
const MarketIndex kAcmeEur = MarketIndex::credit("ACME-EUR");

CdsTrade cds_on(MarketIndex credit, MarketIndex discount, Currency currency, double spread, Date maturity) {
  return {CreditDefaultSwap("CDS", std::move(credit), std::move(discount), currency, kReference, maturity, spread, 0.4,
                            Frequency::Quarterly, DayCounter::Actual360),
          kCdsNotional, kReference, Side::LongReceive};
}

CdsTrade euro_cds(MarketIndex discount) {
  return cds_on(kAcme, std::move(discount), Currency::EUR, 0.01, Date(2030, 3, 20));
}

// A CDS is discounted on the curve its discount_index names: the policy a pricer is handed has
// nothing to choose, and three USD curves give three values, each the legs summed on its own
// curve from the one survival curve (stripped on SOFR). They once gave one value to the bit.
TEST(CdsPricer, DiscountsOnItsOwnDiscountIndexWhateverPolicyItIsGiven) {
  const PricingContext context =
      testing::ExampleMarketInputs({.curves = {kSofr, kTermSofr3m, kTermSofr6m}, .credit_curves = {kAcme}}).context();
  const Date maturity(2030, 1, 15);
  std::vector<double> values;
  for (const MarketIndex& index : {kSofr, kTermSofr3m, kTermSofr6m}) {
    SCOPED_TRACE(index.to_string());
    const CdsTrade position = cds_on(kAcme, index, Currency::USD, 0.01, maturity);
    const CdsPricer pricer;
    const std::vector<ConstructedElementRequest> expected{{ConstructedElementKind::DiscountCurve, index},
                                                          {ConstructedElementKind::CreditCurve, kAcme}};
    EXPECT_EQ(*pricer.market_data_request(position)->constructed_elements_request(), expected);
    const PlainLegs legs = sum_legs(position, context, index);
    const EvaluationResults results = evaluate(position, {Request::Value, Request::FairRate}, context);
    EXPECT_NEAR(*results.price, (legs.protection - 0.01 * legs.annuity) * kCdsNotional, 1e-6);
    EXPECT_NEAR(*results.fair_rate, legs.protection / legs.annuity, 1e-15);
    // A SOFR CSA handed to the pricer changes nothing.
    CdsPricer under_csa;
    under_csa.set_discount_policy(std::make_unique<SingleCurveCSADiscountPolicy>(kSofr, Currency::USD));
    EXPECT_EQ(*under_csa.market_data_request(position)->constructed_elements_request(), expected);
    Tape::stop_recording();
    EXPECT_EQ(*under_csa.evaluate(position, std::vector<Request>{Request::Value}, context).price, *results.price);
    values.push_back(*results.price);
  }
  EXPECT_GT(std::fabs(values[1] - values[0]), 1.0);
  EXPECT_GT(std::fabs(values[2] - values[1]), 1.0);
}

// ACME's EUR protection, quoted in EUR: the curve stripped on COLL:EUR/USD (EUR flows under
// the USD CSA) or on ESTR, each from the same quotes.
const std::vector<std::pair<std::string, double>> kAcmeEurQuotes = {
    {"Cds_ACME_EUR_1Y", 0.0040}, {"Cds_ACME_EUR_3Y", 0.0064}, {"Cds_ACME_EUR_5Y", 0.0080}};

CreditCurveConfiguration acme_eur_curve(MarketIndex discount) {
  return {kAcmeEur, Currency::EUR, std::move(discount), 0.4, DayCounter::Actual360, Frequency::Quarterly,
          Interpolator::LogLinear, true, {"Cds_ACME_EUR_1Y", "Cds_ACME_EUR_3Y", "Cds_ACME_EUR_5Y"}};
}

PricingContext eur_desk(MarketIndex stripped_on) {
  return testing::ExampleMarketInputs({.curves = {kSofr, kEstr, kEurUnderUsd}, .credit_curves = {kAcme}})
      .with_credit_curve(acme_eur_curve(std::move(stripped_on)), kAcmeEurQuotes)
      .context();
}

// A CDS at its curve's 80 bp quote is at par where it is discounted on the curve the credit
// curve was stripped on; discounted on another, the hazard rates solved on the first price it
// at the spread the other's discount factors give its legs, here 80.028 bp on COLL:EUR/USD for
// a curve stripped on ESTR.
TEST(CdsPricer, ACdsAtItsCurvesQuoteIsAtParOnTheCurveItWasStrippedOnAndOffByTheDiscountingElsewhere) {
  const Date five_years(2030, 1, 15);
  for (const MarketIndex& stripped_on : {kEurUnderUsd, kEstr}) {
    SCOPED_TRACE(stripped_on.to_string());
    const PricingContext context = eur_desk(stripped_on);
    for (const MarketIndex& discounting : {kEurUnderUsd, kEstr}) {
      SCOPED_TRACE(discounting.to_string());
      const CdsTrade at_quote = cds_on(kAcmeEur, discounting, Currency::EUR, 0.0080, five_years);
      const EvaluationResults results = evaluate(at_quote, {Request::Value, Request::FairRate}, context);
      const PlainLegs legs = sum_legs(at_quote, context, discounting);
      EXPECT_NEAR(*results.fair_rate, legs.protection / legs.annuity, 1e-15);
      EXPECT_NEAR(*results.price, (legs.protection - 0.0080 * legs.annuity) * kCdsNotional, 1e-6);
      if (discounting == stripped_on) {
        // The strip solves each hazard rate to 1e-15 in value per unit notional.
        EXPECT_NEAR(*results.fair_rate, 0.0080, 1e-12);
      } else {
        EXPECT_GT(std::fabs(*results.fair_rate - 0.0080), 1e-6);
        EXPECT_LT(std::fabs(*results.fair_rate - 0.0080), 1e-5);
      }
    }
  }
}

// A credit curve stripped from USD quotes prices USD protection: a EUR CDS on it is refused,
// naming the credit index, both currencies and what to write, and the EUR curve it names
// prices the same CDS.
TEST(CdsPricer, RefusesACreditCurveOfAnotherCurrency) {
  const PricingContext context = eur_desk(kEurUnderUsd);
  for (const Request request : {Request::Value, Request::FairRate, Request::Sensitivities}) {
    expect_cv_error([&] { (void)evaluate(euro_cds(kEurUnderUsd), {request}, context); }, CvErrorKind::InvalidValue,
                    "Invalid value error: credit_index CREDIT:ACME is a USD credit curve, but currency is EUR, and "
                    "corvane makes no quanto adjustment to value EUR protection on a USD credit curve; write the "
                    "credit_index of a EUR credit curve, or currency USD");
    EXPECT_FALSE(Tape::is_recording());
  }
  const CdsTrade on_eur_curve = cds_on(kAcmeEur, kEurUnderUsd, Currency::EUR, 0.01, Date(2030, 3, 20));
  const PlainLegs legs = sum_legs(on_eur_curve, context, kEurUnderUsd);
  EXPECT_NEAR(*evaluate(on_eur_curve, {Request::Value}, context).price,
              (legs.protection - 0.01 * legs.annuity) * kCdsNotional, 1e-6);
}

TEST_F(CdsPricerTest, NamesTheMissingCurve) {
  // A EUR CDS discounted on a collateral curve this context does not build.
  expect_cv_error([&] { (void)evaluate(euro_cds(kEurUnderUsd), {Request::FairRate}, *context_); },
                  CvErrorKind::NotFound, "Not found error: Discount curve not found for index COLL:EUR/USD");
  EXPECT_FALSE(Tape::is_recording());
  const PricingContext no_credit = testing::ExampleMarketInputs({.curves = {kSofr}}).context();
  expect_cv_error([&] { (void)evaluate(cds(0.01, kReference, Date(2030, 3, 20)), {}, no_credit); },
                  CvErrorKind::NotFound, "Not found error: Credit curve not found for index CREDIT:ACME");
}

}  // namespace
}  // namespace corvane
