/*
 * Checks a closed-form Hull-White swaption pricer against values reached by other routes: a
 * numerical integral of the payoff, payer-receiver parity, the at-the-money Bachelier formula and
 * revaluation on moved curves. Small builders supply a configuration, swaption terms, a trade and
 * a one-curve market, and a helper joins them by building a pricer and evaluating the trade. Tests
 * that need a discount policy or a calibrated sigma build the pricer themselves and set the policy
 * before asking for market data or results. The rest pin down what is reported, which curves and
 * cubes are requested, which inputs are refused, and that the shared recording tape is left off
 * afterwards.
 */
#include "pricers/rates/closed_form_hull_white_swaption_pricer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "ad/tape.hpp"
#include "discounting/single_curve_csa_discount_policy.hpp"
#include "instruments/rates/make_swaption.hpp"
#include "rates/ad_curve_element.hpp"
#include "support/example_market_inputs.hpp"
#include "support/expect_cv_error.hpp"
#include "support/hand_built_market.hpp"
#include "support/sofr_indices.hpp"

namespace corvane {
// Named, not anonymous: test files are built together, and these short names recur.
namespace hull_white_swaption_pricer_test {

using testing::HandBuiltMarket;
using testing::kPillarMonths;
using testing::kToday;
using testing::sloped;

const MarketIndex kEstr(MarketIndexKind::ESTR);
const MarketIndex kEurUsdCollateral = MarketIndex::collateral(Currency::EUR, Currency::USD);
// Both dates are Mondays. The fifth anniversary of the expiry, 2032-01-04, is a Sunday, so the
// swap end is given one day later.
const Date kExpiry(2027, 1, 4);
const Date kMaturity(2032, 1, 5);
const Request kValue[] = {Request::Value};
const Request kValueAndSensitivities[] = {Request::Value, Request::Sensitivities};

// Builds a one-model configuration with a fixed sigma. Bad numbers have to pass through here
// without an error, because the refusal test fills its table with NaN and negative values before
// it enters the call that is expected to throw.
PricerConfiguration hull_white_configuration(double alpha, double sigma, PricerKind pricer = PricerKind::HullWhiteClosedForm,
                                             const MarketIndex& index = kSofr) {
  ModelConfiguration model(ModelConfiguration::HullWhite{
      alpha, GaussianParameterSource::fixed(GaussianRateModelParameters{sigma})});
  return PricerConfiguration{InstrumentType::EuropeanSwaption, pricer, {{index, model}}};
}

// Returns the builder rather than a finished swaption, so a test can override the index, currency
// or dates before calling build. The notional of 1 lets prices be compared directly with integrals
// and bond sums worked out per unit.
MakeSwaption swaption_terms(double strike, SwaptionType type) {
  return MakeSwaption()
      .with_identifier("SW")
      .with_strike(strike)
      .with_notional(1.0)
      .with_market_index(kSofr)
      .with_currency(Currency::USD)
      .with_expiry_date(kExpiry)
      .with_swap_tenor_date(kMaturity)
      .with_rate_definition(RateDefinition(DayCounter::Actual360, Compounding::Simple, Frequency::Annual))
      .with_fixed_leg_frequency(Frequency::Annual)
      .with_swaption_type(type);
}

// Takes the swaption by value and moves it into the trade, so a caller that passes a named
// swaption keeps its own copy and can put it in a second trade, as the long and short comparison
// does.
EuropeanSwaptionTrade trade_of(EuropeanSwaption swaption, Side side = Side::LongReceive) {
  return {std::move(swaption), 1.0, kToday, side};
}

// Returns the editable market rather than a context, so the sensitivity test can copy it and move
// one zero rate before the curves are built.
HandBuiltMarket usd_market() {
  HandBuiltMarket market;
  market.curves.push_back({kSofr, "SOFR", sloped(0.035, 0.01)});
  return market;
}

// Builds a new pricer on each call and sets no discount policy on it, so two calls with different
// alpha or sigma share nothing but the context.
EvaluationResults price(const EuropeanSwaptionTrade& trade, const PricingContext& context, double alpha, double sigma,
                        std::span<const Request> requests = kValue) {
  return ClosedFormHullWhiteSwaptionPricer::from_configuration(hull_white_configuration(alpha, sigma), kSofr)
      .evaluate(trade, requests, context);
}

// The fixed coupons of the underlying, in leg order; its other flows are not bonds.
std::vector<const FixedRateCoupon<Dual>*> fixed_coupons_of(const EuropeanSwaption& swaption) {
  // The pointers refer to coupons held by the swaption, so the swaption must outlive the returned
  // vector. The fixed leg is taken to be the first leg of the underlying.
  std::vector<const FixedRateCoupon<Dual>*> coupons;
  for (const CashflowType<Dual>& flow : swaption.underlying().legs().front().cashflows()) {
    if (const auto* coupon = flow.get_if<FixedRateCoupon<Dual>>()) coupons.push_back(coupon);
  }
  return coupons;
}

double normal_density(double x) { return std::exp(-0.5 * x * x) / std::sqrt(2.0 * M_PI); }

// P(0, T0) E[payoff at T0] under the T0-forward measure, where the short rate at T0 is normal
// with mean f(0, T0) and the Hull-White variance and a bond pays A_i exp(-B_i r). The payoff is
// integrated by the trapezoid rule on a fine grid of the standardised factor, with no root
// search; the curve is read as the pricer reads it.
double integrated_value(const EuropeanSwaption& swaption, const ADCurveElement& curve, double alpha, double sigma) {
  const DayCounter dc = curve.day_counter();
  const double t0 = dc.year_fraction(kToday, swaption.expiry_date());
  const auto p = [&](double t) { return value(curve.discount_factor_from_time(t)); };
  const double h = 1.0 / 365.0;
  // One-day forward rate at expiry, standing in for the instantaneous one. Its error does not
  // reach the result: the bond weight below carries exp(b f0) and the rate carries f0 as its mean,
  // so the two cancel in weight * exp(-b r), leaving only rounding.
  const double f0 = -std::log(p(t0 + h) / p(t0)) / h;
  // Below 1e-12 the limit sigma^2 t0 replaces a quotient that tends to 0/0. Above it, expm1 keeps
  // the digits that 1 - exp would lose at a tiny alpha. With sigma 0.01, alpha 0.1 and t0 = 2 the
  // variance is 1e-4 * 0.3297 / 0.2 = 1.648e-4, against 2e-4 in the limit.
  const double variance = alpha < 1e-12 ? sigma * sigma * t0 : sigma * sigma * -std::expm1(-2 * alpha * t0) / (2 * alpha);
  std::vector<std::pair<double, double>> bonds;  // (c_i A_i, B_i)
  const auto coupons = fixed_coupons_of(swaption);
  for (std::size_t i = 0; i < coupons.size(); ++i) {
    const auto& coupon = *coupons[i];
    const double tau = DayCounter(DayCounter::Actual360).year_fraction(coupon.accrual_start_date(), coupon.accrual_end_date());
    // The last coupon also carries the principal. At a 4% strike a 365-day period gives 365/360 *
    // 0.04 = 0.04056, or 1.04056 for the final one. The strike is accrued on Actual/360 to match
    // the rate definition in swaption_terms, whatever day counter the curve uses.
    const double amount = tau * swaption.strike() + (i + 1 == coupons.size() ? 1.0 : 0.0);
    const double ti = dc.year_fraction(kToday, coupon.payment_date());
    // Same limit as for the variance: as alpha goes to zero, B tends to the plain time from expiry
    // to payment.
    const double b = alpha < 1e-12 ? ti - t0 : -std::expm1(-alpha * (ti - t0)) / alpha;
    bonds.emplace_back(amount * p(ti) / p(t0) * std::exp(b * f0 - variance * b * b / 2), b);
  }
  // The grid step is 24 / 400000 = 6e-5 standard deviations. The kink where exercise begins costs
  // an error of the order of the step squared, and the density at 12 deviations is about 2e-32, so
  // the cut tails do not count against the 1e-9 tolerance used by the caller.
  const int n = 400000;
  const double width = 12.0;
  double sum = 0.0;
  for (int k = 0; k <= n; ++k) {
    const double x = -width + 2 * width * k / n;
    const double r = f0 + std::sqrt(variance) * x;
    double bond = 0.0;
    for (const auto& [weight, b] : bonds) bond += weight * std::exp(-b * r);
    // A payer swaption is a put on the coupon bond struck at par and a receiver is a call, so the
    // floating leg enters only as the 1 that the bond is compared with.
    const double payoff = swaption.swaption_type() == SwaptionType::Payer ? std::max(1 - bond, 0.0) : std::max(bond - 1, 0.0);
    // The two end points take half weight under the trapezoid rule; the factor 2 * width / n, the
    // grid step, is applied once on return.
    sum += (k == 0 || k == n ? 0.5 : 1.0) * payoff * normal_density(x);
  }
  return p(t0) * sum * 2 * width / n;
}

TEST(ClosedFormHullWhiteSwaptionPricer, ValueIsThePayoffIntegratedOverTheGaussianShortRate) {
  const PricingContext context = usd_market().context();
  const ADCurveElement& curve = context.constructed_elements().discount_curves.at(kSofr).curve();
  // Strikes lie on both sides of 4% for both types. The alphas 1e-9 and 1e-13 fall on either side
  // of the 1e-12 switch in integrated_value, so its general formula and its limit are both
  // compared with the pricer.
  const struct {
    double strike;
    SwaptionType type;
    double alpha;
  } cases[] = {{0.02, SwaptionType::Payer, 0.1},     {0.04, SwaptionType::Payer, 0.1},
               {0.06, SwaptionType::Receiver, 0.1},  {0.04, SwaptionType::Receiver, 0.1},
               {0.04, SwaptionType::Payer, 1e-9},    {0.03, SwaptionType::Receiver, 1e-13}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.strike) + (c.type == SwaptionType::Payer ? " payer" : " receiver") + " alpha " +
                 std::to_string(c.alpha));
    const EuropeanSwaptionTrade trade = trade_of(swaption_terms(c.strike, c.type).build());
    const double priced = *price(trade, context, c.alpha, 0.01).price;
    EXPECT_NEAR(priced, integrated_value(trade.instrument(), curve, c.alpha, 0.01), 1e-9);
  }
}

// Since max(1 - B, 0) - max(B - 1, 0) = 1 - B, the difference must not depend on alpha or sigma.
// It is today's value of 1 at expiry less the bond's flows, an identity free of integration error,
// hence the 1e-12 tolerance.
TEST(ClosedFormHullWhiteSwaptionPricer, PayerMinusReceiverIsTheForwardValueOfTheCouponBond) {
  const PricingContext context = usd_market().context();
  const ADCurveElement& curve = context.constructed_elements().discount_curves.at(kSofr).curve();
  const EuropeanSwaption payer = swaption_terms(0.04, SwaptionType::Payer).build();
  const double difference = *price(trade_of(payer), context, 0.05, 0.012).price -
                            *price(trade_of(swaption_terms(0.04, SwaptionType::Receiver).build()), context, 0.05, 0.012).price;
  // Starts from the par amount received at expiry; the loop then takes off the discounted fixed
  // flows, principal included.
  double forward = value(curve.discount_factor(kExpiry));
  const auto coupons = fixed_coupons_of(payer);
  for (std::size_t i = 0; i < coupons.size(); ++i) {
    const auto& coupon = *coupons[i];
    const double tau = DayCounter(DayCounter::Actual360).year_fraction(coupon.accrual_start_date(), coupon.accrual_end_date());
    const double amount = tau * 0.04 + (i + 1 == coupons.size() ? 1.0 : 0.0);
    forward -= amount * value(curve.discount_factor(coupon.payment_date()));
  }
  EXPECT_NEAR(difference, forward, 1e-12);
}

// A model calibrated to ATM swaptions of the example cube values each of them, with this
// pricer, at its quote's Bachelier price: the annuity of its annual Actual/360 fixed leg,
// times the normal volatility, times sqrt(T / 2 pi) with T to expiry on Actual/365, the
// forward being the rate at which that leg is worth the floating leg's P(E) - P(end). The
// curve quotes on Actual/360; a basket of several expiries bootstraps one sigma per span.
TEST(ClosedFormHullWhiteSwaptionPricer, ACalibratedModelRepricesEachSwaptionOfItsBasket) {
  const PricingContext context = testing::ExampleMarketInputs({.curves = {kSofr}, .cubes = {kSofr}}).context();
  const ADCurveElement& curve = context.constructed_elements().discount_curves.at(kSofr).curve();
  // The check tells the curve's clock from the volatility's only if the two differ. Using
  // Actual/360 time in the Bachelier formula would scale the price by sqrt(365/360), about 1.0069,
  // far outside the 1e-8 tolerance.
  ASSERT_EQ(curve.day_counter(), DayCounter::Actual360);
  const Date today = context.evaluation_date();
  const auto p = [&](Date d) { return value(curve.discount_factor(d)); };
  // The first basket needs a single sigma. In the second, the sigma found for an early span also
  // feeds the variance of later expiries, so an error at 1 year would show up again at 10.
  const std::vector<int> baskets[] = {{2}, {1, 2, 5, 10}};
  for (const std::vector<int>& years : baskets) {
    std::vector<Period> expiries;
    for (const int y : years) expiries.emplace_back(y, TimeUnit::Years);
    const ModelCalibrationConfiguration calibration{
        CalibrationSource::cube(kSofr), {expiries, std::vector<Period>{Period(5, TimeUnit::Years)}, Strike::atm()}};
    // Alpha stays fixed at 0.03 and only sigma comes from the cube. One pricer then serves the
    // whole basket, so the same calibrated model has to match all of its quotes.
    const PricerConfiguration configuration{
        InstrumentType::EuropeanSwaption, PricerKind::HullWhiteClosedForm,
        {{kSofr, ModelConfiguration(ModelConfiguration::HullWhite{0.03, GaussianParameterSource::calibrated(calibration)})}}};
    const ClosedFormHullWhiteSwaptionPricer pricer = ClosedFormHullWhiteSwaptionPricer::from_configuration(configuration, kSofr);
    for (const int y : years) {
      const std::string quote = "Swaption_USD_SOFR_" + std::to_string(y) + "Y_5Y_ATM_Normal";
      SCOPED_TRACE(std::to_string(years.size()) + " in the basket, " + quote);
      const Date expiry = today + Period(y, TimeUnit::Years);
      const Date end = expiry + Period(5, TimeUnit::Years);
      double annuity = 0.0;
      // Each period starts where the previous one stopped, and the payment is discounted from the
      // period end, with no payment lag.
      for (Date start = expiry; start < end; start = start + Period(1, TimeUnit::Years)) {
        const Date stop = start + Period(1, TimeUnit::Years);
        annuity += (stop - start) / 360.0 * p(stop);
      }
      // Striking the swaption at this rate makes it at the money, which is what reduces the
      // Bachelier formula to annuity * volatility * sqrt(T / 2 pi). With T = 2 the root is 0.5642.
      // At another strike the formula would need its distribution and density terms.
      const double forward = (p(expiry) - p(end)) / annuity;
      const double volatility = *context.effective_quote_store().quote(quote)->levels.mid;
      const double years_to_expiry = (expiry - today) / 365.0;
      const double bachelier = annuity * volatility * std::sqrt(years_to_expiry / (2.0 * M_PI));
      const EuropeanSwaption swaption = swaption_terms(forward, SwaptionType::Payer)
                                            .with_expiry_date(expiry)
                                            .with_swap_tenor_date(end)
                                            .build();
      const double priced = *pricer.evaluate(trade_of(swaption), kValue, context).price;
      EXPECT_NEAR(priced, bachelier, 1e-8 * bachelier);
    }
  }
}

TEST(ClosedFormHullWhiteSwaptionPricer, PriceIsContinuousAsTheMeanReversionFallsToZero) {
  const PricingContext context = usd_market().context();
  const EuropeanSwaptionTrade trade = trade_of(swaption_terms(0.04, SwaptionType::Payer).build());
  const double at_1e6 = *price(trade, context, 1e-6, 0.01).price;
  const double at_1e12 = *price(trade, context, 1e-12, 0.01).price;
  const double at_1e13 = *price(trade, context, 1e-13, 0.01).price;
  // At this size 1 - exp(-alpha t) rounds to exactly 0 in double precision, which would wipe out
  // the bond's rate exposure. The positive price and the match with alpha 1e-13 show that the
  // limit is handled.
  const double at_1e20 = *price(trade, context, 1e-20, 0.01).price;
  EXPECT_GT(at_1e20, 0.0);
  EXPECT_NEAR(at_1e6, at_1e12, 1e-5 * at_1e12);  // a first-order move: a times the 5-year span
  EXPECT_NEAR(at_1e12, at_1e13, 1e-10 * at_1e12);
  EXPECT_NEAR(at_1e13, at_1e20, 1e-10 * at_1e12);
}

TEST(ClosedFormHullWhiteSwaptionPricer, ShortIsMinusLongAndZeroSigmaIsIntrinsic) {
  const PricingContext context = usd_market().context();
  const EuropeanSwaption swaption = swaption_terms(0.03, SwaptionType::Receiver).build();
  const double long_value = *price(trade_of(swaption), context, 0.03, 0.01).price;
  // Exact equality is intended: the short side only flips the sign, which adds no rounding.
  EXPECT_EQ(*price(trade_of(swaption, Side::PayShort), context, 0.03, 0.01).price, -long_value);
  // With sigma zero the rate at expiry is certain, so what is left is the exercise value on
  // today's curve. The payer call below uses -0.0, which compares equal to zero and must be
  // accepted although negative sigmas are refused.
  const double intrinsic = *price(trade_of(swaption), context, 0.03, 0.0).price;
  const double payer_intrinsic = *price(trade_of(swaption_terms(0.03, SwaptionType::Payer).build()), context, 0.03, -0.0).price;
  EXPECT_GT(long_value, intrinsic);
  // The sum of the bond options' forward intrinsic values: one side is out of the money.
  EXPECT_TRUE(intrinsic == 0.0 || payer_intrinsic == 0.0);
}

TEST(ClosedFormHullWhiteSwaptionPricer, CurveSensitivitiesMatchRevaluationWithAZeroRateMoved) {
  const HandBuiltMarket market = usd_market();
  const EuropeanSwaptionTrade trade = trade_of(swaption_terms(0.04, SwaptionType::Payer).build());
  const EvaluationResults results = price(trade, market.context(), 0.03, 0.01, kValueAndSensitivities);
  ASSERT_TRUE(results.sensitivities.has_value());
  const auto& keys = results.sensitivities->instrument_keys();
  const auto& sensitivities = results.sensitivities->values();
  // One key per curve pillar is expected, including pillars the swaption does not depend on.
  ASSERT_EQ(keys.size(), kPillarMonths.size());
  const double step = 1e-6;
  int moved = 0;
  for (std::size_t k = 0; k < kPillarMonths.size(); ++k) {
    const std::string label = "SOFR " + std::to_string(kPillarMonths[k]) + "M";
    SCOPED_TRACE(label);
    // Both copies start from the unmoved market, so only pillar k differs between them. The
    // contexts are rebuilt from the copies, which carries the moved rate through curve
    // construction into the price.
    HandBuiltMarket up = market;
    HandBuiltMarket down = market;
    up.curves[0].zeros[k] += step;
    down.curves[0].zeros[k] -= step;
    // The central difference cancels the second-order term, leaving an error of the order of the
    // step squared, 1e-12 times the third derivative, plus rounding.
    const double difference =
        (*price(trade, up.context(), 0.03, 0.01).price - *price(trade, down.context(), 0.03, 0.01).price) / (2 * step);
    // A label that is not found gives an index equal to the key count, and the assertion that
    // follows stops the test before the index is used.
    const std::size_t at = static_cast<std::size_t>(std::find(keys.begin(), keys.end(), label) - keys.begin());
    ASSERT_LT(at, keys.size());
    // The tolerance is relative for differences above 1 and absolute, about 1e-6, below that, so a
    // pillar with no effect does not demand an exact zero.
    EXPECT_NEAR(sensitivities[at], difference, 1e-6 * std::max(1.0, std::fabs(difference)) + 1e-9);
    moved += difference != 0.0 ? 1 : 0;
  }
  // Guards against a hollow pass in which zero sensitivities are compared with zero differences.
  EXPECT_GE(moved, 3);
  // The tape is shared state that outlives the call, so a sweep that left it recording would
  // affect whatever is valued next.
  EXPECT_FALSE(Tape::is_recording());
}

TEST(ClosedFormHullWhiteSwaptionPricer, RequestsChooseWhatIsReported) {
  const PricingContext context = usd_market().context();
  const EuropeanSwaptionTrade trade = trade_of(swaption_terms(0.04, SwaptionType::Payer).build());
  // The repeated request must behave like a single one, and asking for sensitivities alone must
  // not report the price that the sweep computes on the way.
  const Request sensitivities_only[] = {Request::Sensitivities, Request::Sensitivities};
  // Requests that yield nothing here are passed over without an error; the identifier and
  // evaluation date are still filled in.
  const Request neither[] = {Request::FairRate, Request::Cashflows};
  const EvaluationResults swept = price(trade, context, 0.03, 0.01, sensitivities_only);
  EXPECT_FALSE(swept.price.has_value());
  EXPECT_TRUE(swept.sensitivities.has_value());
  const EvaluationResults nothing = price(trade, context, 0.03, 0.01, neither);
  EXPECT_EQ(nothing.identifier, "SW");
  EXPECT_EQ(nothing.evaluation_date, kToday);
  EXPECT_FALSE(nothing.price || nothing.sensitivities || nothing.cashflows || nothing.fair_rate);
}

TEST(ClosedFormHullWhiteSwaptionPricer, ASwaptionInAnotherCurrencyIsDiscountedOnTheCollateralCurve) {
  HandBuiltMarket market;
  market.curves.push_back({kSofr, "SOFR", sloped(0.043, 0.006)});
  market.curves.push_back({kEstr, "ESTR", sloped(0.025, 0.01)});
  market.curves.push_back({kEurUsdCollateral, "EURUSD", sloped(0.028, 0.009)});
  const EuropeanSwaptionTrade trade =
      trade_of(swaption_terms(0.03, SwaptionType::Payer).with_market_index(kEstr).with_currency(Currency::EUR).build());
  auto pricer = ClosedFormHullWhiteSwaptionPricer::from_configuration(
      hull_white_configuration(0.03, 0.01, PricerKind::HullWhiteClosedForm, kEstr), kEstr);
  // The pricer takes ownership of the policy. Collateral is in USD while the swaption is in EUR,
  // which brings in the SOFR and EURUSD curves besides ESTR.
  pricer.set_discount_policy(std::make_unique<SingleCurveCSADiscountPolicy>(kSofr, Currency::USD));
  // Vectors compare element by element, so the order of the requests is checked too: the
  // swaption's own index first, then the curves added by the policy.
  const std::vector<ConstructedElementRequest> expected = {{ConstructedElementKind::DiscountCurve, kEstr},
                                                           {ConstructedElementKind::DiscountCurve, kSofr},
                                                           {ConstructedElementKind::DiscountCurve, kEurUsdCollateral}};
  EXPECT_EQ(*pricer.market_data_request(trade)->constructed_elements_request(), expected);
  const EvaluationResults results = pricer.evaluate(trade, kValueAndSensitivities, market.context());
  // The same pricer without a policy. Despite its name this price still comes from a full
  // evaluation; it serves to show that the collateral policy changes the result.
  const EvaluationResults undiscounted = ClosedFormHullWhiteSwaptionPricer::from_configuration(
      hull_white_configuration(0.03, 0.01, PricerKind::HullWhiteClosedForm, kEstr), kEstr)
                                             .evaluate(trade, kValue, market.context());
  EXPECT_GT(*results.price, 0.0);
  EXPECT_NE(*results.price, *undiscounted.price);
  // A EURUSD key among the sensitivities shows that the collateral curve took part in the recorded
  // valuation and was not merely requested.
  bool collateral_seen = false;
  for (const std::string& key : results.sensitivities->instrument_keys()) collateral_seen |= key.starts_with("EURUSD");
  EXPECT_TRUE(collateral_seen);
}

TEST(ClosedFormHullWhiteSwaptionPricer, TheSwaptionIndexCurveIsRequestedOnceAndNoVolatilityWithAFixedSigma) {
  auto pricer = ClosedFormHullWhiteSwaptionPricer::from_configuration(hull_white_configuration(0.03, 0.01), kSofr);
  pricer.set_discount_policy(std::make_unique<SingleCurveCSADiscountPolicy>(kSofr, Currency::USD));
  const auto request = pricer.market_data_request(trade_of(swaption_terms(0.04, SwaptionType::Payer).build()));
  // The swaption and the policy both need SOFR, and the collateral currency equals the swaption's,
  // so the duplicate collapses and no cross-currency curve is added.
  const std::vector<ConstructedElementRequest> expected = {{ConstructedElementKind::DiscountCurve, kSofr}};
  EXPECT_EQ(*request->constructed_elements_request(), expected);
  EXPECT_FALSE(request->calibration_request().has_value());
}

TEST(ClosedFormHullWhiteSwaptionPricer, ACalibratedSigmaAsksForItsSourceAndItsCurveOnce) {
  // The selection is left empty because nothing is calibrated here; the test only checks that the
  // request carries this configuration back unchanged.
  const ModelCalibrationConfiguration calibration{CalibrationSource{CalibrationSourceKind::Cube, kSofr}, {}};
  ModelConfiguration model(ModelConfiguration::HullWhite{0.03, GaussianParameterSource::calibrated(calibration)});
  auto pricer = ClosedFormHullWhiteSwaptionPricer::from_configuration(
      PricerConfiguration{InstrumentType::EuropeanSwaption, PricerKind::HullWhiteClosedForm, {{kSofr, model}}}, kSofr);
  pricer.set_discount_policy(std::make_unique<SingleCurveCSADiscountPolicy>(kSofr, Currency::USD));
  const auto request = pricer.market_data_request(trade_of(swaption_terms(0.04, SwaptionType::Payer).build()));
  // SOFR is needed by the swaption and by the policy, yet the curve appears once. The cube is a
  // different kind of element on the same index, so it keeps an entry of its own.
  const std::vector<ConstructedElementRequest> expected = {{ConstructedElementKind::DiscountCurve, kSofr},
                                                           {ConstructedElementKind::VolatilityCube, kSofr}};
  EXPECT_EQ(*request->constructed_elements_request(), expected);
  EXPECT_EQ(request->calibration_request(), calibration);
}

TEST(ClosedFormHullWhiteSwaptionPricer, ConfigurationsItCannotUseAreRefused) {
  const double nan = std::nan("");
  // Zero alpha is refused in either sign, although the pricer accepts values as small as 1e-20 in
  // the continuity test: the limit can be approached but not configured.
  const struct {
    const char* name;
    PricerConfiguration configuration;
    std::string text;
  } cases[] = {
      {"black", hull_white_configuration(0.03, 0.01, PricerKind::BlackClosedForm),
       "Invalid value error: EuropeanSwaption requires HullWhiteClosedForm"},
      {"other index", hull_white_configuration(0.03, 0.01, PricerKind::HullWhiteClosedForm, kEstr),
       "Invalid value error: EuropeanSwaption requires a HullWhite model for SOFR"},
      {"alpha zero", hull_white_configuration(0.0, 0.01), "Invalid value error: Hull-White alpha must be finite and positive"},
      {"alpha -0", hull_white_configuration(-0.0, 0.01), "Invalid value error: Hull-White alpha must be finite and positive"},
      {"alpha nan", hull_white_configuration(nan, 0.01), "Invalid value error: Hull-White alpha must be finite and positive"},
      {"alpha inf", hull_white_configuration(INFINITY, 0.01),
       "Invalid value error: Hull-White alpha must be finite and positive"},
      {"sigma nan", hull_white_configuration(0.03, nan),
       "Invalid value error: Gaussian short-rate sigma must be finite and non-negative, got NaN"},
      {"sigma negative", hull_white_configuration(0.03, -0.01),
       "Invalid value error: Gaussian short-rate sigma must be finite and non-negative, got -0.01"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Refusal has to come from building the pricer, before a trade or market is involved. The cast
    // discards a result that matters only if nothing is thrown.
    expect_cv_error([&] { (void)ClosedFormHullWhiteSwaptionPricer::from_configuration(c.configuration, kSofr); },
                    CvErrorKind::InvalidValue, c.text);
  }
}

TEST(ClosedFormHullWhiteSwaptionPricer, ContractsItCannotValueAreRefused) {
  const PricingContext context = usd_market().context();
  // A swap started a year before expiry pays its first coupon on the expiry date.
  const EuropeanSwaption paid_at_expiry =
      swaption_terms(0.04, SwaptionType::Payer).with_start_date(Date(2026, 1, 4)).with_swap_tenor_date(Date(2030, 1, 4)).build();
  // Expires one day before the curve reference date, the smallest step into the past.
  const EuropeanSwaption expired = swaption_terms(0.04, SwaptionType::Payer).with_expiry_date(Date(2025, 1, 1)).build();
  const EuropeanSwaption base = swaption_terms(0.04, SwaptionType::Payer).build();
  // These references point into base, which must stay alive while the leg and swap below are put
  // together from its parts.
  const Swap<Dual>& swap = base.underlying();
  const Leg<Dual>& fixed = swap.legs().front();
  const Leg<Dual> empty({}, fixed.currency(), fixed.side(), fixed.asset_class(), fixed.discount_index(), std::nullopt,
                        std::nullopt, std::nullopt, 0, kExpiry, kMaturity);
  // Assembled by hand from an empty fixed leg and the real floating leg, so the missing coupons
  // are the one thing that sets this swaption apart from base.
  const EuropeanSwaption no_coupons("SW", Swap<Dual>("U", empty, swap.legs().back(), kSofr, Currency::USD), kSofr, 0.04,
                                    kExpiry, SwaptionType::Payer, Currency::USD);
  // No coupon amount is positive, so the bond sum never reaches 1.
  const EuropeanSwaption unbracketed = swaption_terms(-2.0, SwaptionType::Payer).build();
  // In the unbracketed case a strike of -2 gives amounts near 365/360 * -2 = -2.03, and about
  // -1.03 for the last even with its principal. The table holds references, so the swaptions above
  // must outlive it.
  const struct {
    const char* name;
    const EuropeanSwaption& swaption;
    CvErrorKind kind;
    std::string text;
  } cases[] = {
      {"paid at expiry", paid_at_expiry, CvErrorKind::InvalidValue,
       "Invalid value error: Swaption fixed-leg payment 2027-01-04 must be after expiry 2027-01-04"},
      {"expired", expired, CvErrorKind::InvalidValue,
       "Invalid value error: Swaption expiry 2025-01-01 is before curve reference date 2025-01-02"},
      {"no coupons", no_coupons, CvErrorKind::InvalidValue, "Invalid value error: Swaption underlying fixed leg has no coupons"},
      {"unbracketed", unbracketed, CvErrorKind::Unexpected,
       "Unexpected error: Could not bracket the Hull-White critical short rate"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Sensitivities are requested so that a failure may come while recording is under way; the
    // check after it confirms that the error path also leaves the tape off.
    expect_cv_error([&] { (void)price(trade_of(c.swaption), context, 0.03, 0.01, kValueAndSensitivities); }, c.kind,
                    c.text);
    EXPECT_FALSE(Tape::is_recording());
  }
}

TEST(ClosedFormHullWhiteSwaptionPricer, CriticalRateSolvesTheBondSumAndCarriesItsDerivative) {
  Tape::start_recording();
  // The mark is set before the inputs are created, so that a0 and a1 lie after it and are reached
  // by the backward sweep to the mark.
  Tape::set_mark();
  const Dual a0(0.97);
  const Dual a1(0.93);
  // Only a0 and a1 are live inputs. The Dual constants take no part in the equation for the
  // critical rate, and f below leaves them out.
  const std::vector<JamshidianTerm> terms = {{0.04, 0.9, a0, Dual::constant(0.95), kExpiry},
                                             {1.04, 1.8, a1, Dual::constant(0.9), kMaturity}};
  const double root = ClosedFormHullWhiteSwaptionPricer::find_critical_rate(terms);
  // The bond sum written out independently. At r = 0 it is 0.0388 + 0.9672 = 1.006, and its slope
  // there is about -1.776, which puts the root near 0.0034.
  const auto f = [&](double r, double s0, double s1) { return 0.04 * s0 * std::exp(-0.9 * r) + 1.04 * s1 * std::exp(-1.8 * r); };
  EXPECT_NEAR(f(root, 0.97, 0.93), 1.0, 1e-15);
  // The search returns a plain double with no derivative. This step gives back the same value as a
  // Dual whose derivatives follow from holding the bond sum at 1, so the iterations need not be
  // recorded.
  const Dual implicit = ClosedFormHullWhiteSwaptionPricer::implicit_critical_rate(terms, root);
  Tape::stop_recording();
  implicit.backward_to_mark();
  // dr*/da1 from re-solving with a1 moved.
  const auto solve = [&](double s1) {
    // The sum falls as r rises, so a value above 1 means the root lies higher and lo moves up. It
    // is about 5.95 at r = -1 and 0.18 at r = 1, so the root is bracketed, and 200 halvings go
    // past double precision.
    double lo = -1, hi = 1;
    for (int i = 0; i < 200; ++i) (f((lo + hi) / 2, 0.97, s1) > 1 ? lo : hi) = (lo + hi) / 2;
    return (lo + hi) / 2;
  };
  // By the implicit function theorem the derivative is 1.04 exp(-1.8 r) over the sum of B times
  // each discounted amount, about 1.0337 / 1.7652 = 0.586. It is positive because a larger a1
  // raises the bond sum and needs a higher rate to bring it back to 1.
  EXPECT_NEAR(v_part(a1.adjoint()), (solve(0.93 + 1e-6) - solve(0.93 - 1e-6)) / 2e-6, 1e-6);
  EXPECT_NEAR(implicit.value(), root, 1e-15);
}

}  // namespace hull_white_swaption_pricer_test
}  // namespace corvane
