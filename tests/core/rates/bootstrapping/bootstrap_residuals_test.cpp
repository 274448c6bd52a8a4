/*
 * Prices calibration instruments on a set of curves and checks the residual, which is the gap
 * between what the curves imply and the quote, together with its derivative in the quote. Curves
 * sit in the fixture's map, keyed by market index, and a step bundles pointers into that map with
 * the discount policy, the FX store and optional fixings. Many tests swap in a curve whose nodes
 * make the answer computable by hand, then evaluate an instrument parsed from an identifier
 * string. Curves have to be in the map before the step that reads them is built. The remaining
 * tests pin down which error is raised when a curve, a fixing or a usable cashflow is lacking.
 */
#include "rates/bootstrapping/bootstrap_residuals.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "instruments/rates/make_swap.hpp"
#include "quotes/fixing_store.hpp"
#include "quotes/fx_store.hpp"
#include "quotes/quote_details.hpp"
#include "rates/bootstrapping/bootstrap_testing.hpp"
#include "support/expect_cv_error.hpp"

namespace corvane {
namespace {

// Node times and the curve itself must share this day counter; otherwise a node placed for a date
// would not sit where the curve looks that date up.
const DayCounter kCurveDayCounter = DayCounter::Actual365;

// Turns an identifier and a quote into a ready instrument. The value fills one level of the quote,
// the instrument is built at Level::Mid, and the 1.04 equals the EUR/USD rate that SetUp stores.
// Passing an earlier build date gives an instrument that has already started by the reference
// date.
CalibrationInstrument calibration(const std::string& identifier, double value, Date built_at = kReference) {
  Quote quote{QuoteDetails::parse(identifier), QuoteLevels{value, std::nullopt, std::nullopt}};
  CalibrationInstrumentType instrument = build_instrument(quote, built_at, Level::Mid, 1.04);
  // Read the pillar before the return: braced initialisers run left to right, so asking inside the
  // list would query an instrument that had already been moved from.
  const Date pillar = instrument.pillar_date();
  return CalibrationInstrument{std::move(quote), std::move(instrument), value, pillar, Level::Mid};
}

// A curve through the given (date, discount factor) nodes after the reference date.
BootstrappedCurve curve_through(MarketIndex index, const std::vector<std::pair<Date, double>>& nodes) {
  // The curve starts with time 0 alone and an empty candidate list, because the first discount
  // factor is not a candidate. Later nodes go into both vectors together to keep them the same
  // length, and callers list them in ascending date order.
  BootstrappedCurve curve = make_trial_curve({0.0}, {}, index, kReference, Interpolator::LogLinear, kCurveDayCounter);
  for (const auto& [date, df] : nodes) {
    curve.times.push_back(kCurveDayCounter.year_fraction(kReference, date));
    curve.discount_factors.push_back(df);
  }
  return curve;
}

// A gently upward-sloping curve out to 60 years, continuously compounded from `rate`.
BootstrappedCurve sloped_curve(MarketIndex index, double rate) {
  BootstrappedCurve curve = make_trial_curve({0.0}, {}, index, kReference, Interpolator::LogLinear, kCurveDayCounter);
  for (const double t : {0.25, 0.5, 1.0, 2.0, 5.0, 10.0, 30.0, 60.0}) {
    curve.times.push_back(t);
    // The zero rate rises with the logarithm of time. For a rate of 0.042 at t = 1 it is 0.042 +
    // 0.002 * 0.6931 = 0.043386, giving a discount factor of about 0.9575.
    curve.discount_factors.push_back(std::exp(-(rate + 0.002 * std::log1p(t)) * t));
  }
  return curve;
}

// Supplies one curve per index that the priced instruments need, with deliberately different
// levels, so that reading the wrong curve changes the result. Tests override single curves through
// add() and leave the rest alone.
class BootstrapResidualsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fx_.add_fx_rate(Currency::EUR, Currency::USD, 1.04);
    add(sloped_curve(MarketIndexKind::SOFR, 0.042));
    add(sloped_curve(MarketIndexKind::TermSOFR3m, 0.044));
    add(sloped_curve(MarketIndexKind::EURIBOR3m, 0.027));
    add(sloped_curve(MarketIndexKind::EURIBOR6m, 0.028));
    // EUR flows collateralised in USD are discounted here, not on a EURIBOR curve; those two serve
    // for projection.
    add(sloped_curve(MarketIndex::collateral(Currency::EUR, Currency::USD), 0.025));
  }

  // Replaces the curve already held for the same index, which is how a test overrides a default
  // from SetUp.
  void add(BootstrappedCurve curve) { curves_.insert_or_assign(curve.market_index, std::move(curve)); }

  // The step holds pointers to the curves in the map and to the fixings, so both must outlive it.
  // A curve added under a new index after this call is not part of the step.
  BootstrapStep step(const FixingStore* fixings = nullptr, Date reference = kReference) const {
    CurveRefs refs;
    for (const auto& [index, curve] : curves_) refs.emplace(index, &curve);
    return BootstrapStep(std::move(refs), policy_, fx_, fixings, reference);
  }

  // Builds a fresh step per call, so a curve replaced or erased just before is taken into account.
  double residual(const CalibrationInstrument& instrument) const { return calibration_residual(step(), instrument); }

  BootstrapDiscountPolicy policy_{MarketIndexKind::SOFR, Currency::USD};
  FxStore fx_;
  std::unordered_map<MarketIndex, BootstrappedCurve> curves_;
};

// The curve gets a single node at maturity, holding the discount factor that 5.2% earns under the
// deposit's own rate definition. The implied forward is therefore 0.052 and the residual 0.052 -
// 0.05 = 0.002.
TEST_F(BootstrapResidualsTest, DepositResidualIsTheCurveForwardLessTheQuote) {
  const CalibrationInstrument deposit = calibration("FixedRateDeposit_USD_SOFR_3M", 0.05);
  const auto& product = std::get<FixedRateDeposit<double>>(deposit.instrument.variant());
  const RateDefinition& definition = product.leg().rate()->rate_definition();
  // Measured with the deposit's day counter, not the curve's, because the rate is converted to a
  // discount factor under the deposit's conventions.
  const double tau = definition.day_counter().year_fraction(product.start_date(), product.maturity_date());
  add(curve_through(MarketIndexKind::SOFR,
                    {{product.maturity_date(), InterestRate<double>(0.052, definition).discount_factor(tau)}}));
  EXPECT_NEAR(residual(deposit), 0.002, 1e-12);
  // The quote enters the residual as a plain subtraction, so the derivative is exactly -1 and
  // needs no tolerance.
  EXPECT_EQ(quote_sensitivity(step(), deposit), -1.0);
}

// A price of 95.25 implies a rate of (100 - 95.25) / 100 = 0.0475, while the curve is built to
// give a forward of 0.047, so the residual is -0.0005.
TEST_F(BootstrapResidualsTest, FuturesResidualComparesTheForwardWithTheImpliedRate) {
  const CalibrationInstrument futures = calibration("Future_USD_SOFR_H5", 95.25);
  const auto& product = std::get<RateFutures>(futures.instrument.variant());
  const RateDefinition& definition = product.rate_definition();
  const double tau = definition.day_counter().year_fraction(product.start_date(), product.end_date());
  // The forward depends on the ratio of the two discount factors, so the common 0.99 cancels and
  // its size does not matter.
  add(curve_through(MarketIndexKind::SOFR,
                    {{product.start_date(), 0.99},
                     {product.end_date(), 0.99 * InterestRate<double>(0.047, definition).discount_factor(tau)}}));
  EXPECT_NEAR(residual(futures), 0.047 - 0.0475, 1e-12);
  // One point more on the price lowers the implied rate by 0.01, and since that rate is
  // subtracted, the residual goes up by 0.01.
  EXPECT_EQ(quote_sensitivity(step(), futures), 0.01);
}

TEST_F(BootstrapResidualsTest, FxForwardResidualFollowsCoveredInterestParity) {
  // Overrides the 1.04 from SetUp; the expected forward below is worked out from 1.10.
  fx_.add_fx_rate(Currency::EUR, Currency::USD, 1.10);
  // This instrument is built just for its delivery date, so that both curves can have a node
  // exactly there and no interpolation enters the result.
  const Date delivery =
      std::get<FxForwardCalibration>(calibration("FxForward_EURUSD_3M_AnchorOutrightPrice", 1.1).instrument.variant()).forward.delivery_date();
  add(curve_through(MarketIndex::collateral(Currency::EUR, Currency::USD), {{delivery, 0.98}}));
  add(curve_through(MarketIndexKind::SOFR, {{delivery, 0.97}}));
  // The base currency's discount factor goes on top: 1.10 * 0.98 / 0.97 is about 1.11134. Forward
  // points of 0.0113 and an outright of 1.1113 describe the same forward, so both cases expect a
  // residual near 0.00004.
  const double forward = 1.10 * 0.98 / 0.97;

  const struct {
    std::string identifier;
    double quote;
    double expected;
  } cases[] = {
      {"FxForward_EURUSD_3M_AnchorForwardPoints", 0.0113, forward - 1.10 - 0.0113},
      {"FxForward_EURUSD_3M_AnchorOutrightPrice", 1.1113, forward - 1.1113},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.identifier);
    EXPECT_NEAR(residual(calibration(c.identifier, c.quote)), c.expected, 1e-15);
  }
}

// Quote sensitivities are what the bootstrap's implicit-function sensitivities divide by:
// each must be the derivative of the residual in the quote, the instrument rebuilt at the
// bumped quote as a quote store would.
TEST_F(BootstrapResidualsTest, QuoteSensitivityIsTheDerivativeOfTheResidualInTheQuote) {
  // The bump follows the unit of the quote: 1e-4 for prices around 100 and 1e-6 for rates,
  // spreads, points and FX outrights. One size for both would either drown in rounding or be
  // coarse for the rates.
  const struct {
    std::string identifier;
    double quote;
    double bump;
  } cases[] = {
      {"FixedRateDeposit_USD_SOFR_3M", 0.043, 1e-6},
      {"Future_USD_SOFR_M5", 95.8, 1e-4},
      {"FxForward_EURUSD_3M_AnchorForwardPoints", 0.01, 1e-6},
      {"FxForward_EURUSD_3M_AnchorOutrightPrice", 1.05, 1e-6},
      {"FixedRateBond_USD_SOFR_10Y_Semiannual_0.045_AnchorYield", 0.043, 1e-6},
      {"FixedRateBond_USD_SOFR_10Y_Annual_0.045_AnchorPrice", 101.0, 1e-4},
      {"OIS_USD_SOFR_5Y", 0.04, 1e-6},
      {"OIS_USD_SOFR_1W", 0.043, 1e-6},
      {"Swap_EUR_EURIBOR6m_10Y", 0.028, 1e-6},
      {"BasisSwap_USD_SOFR_TermSOFR3m_5Y", 0.001, 1e-6},
      {"FixFloatCrossCurrencySwap_USD_EURIBOR3m_EUR_5Y", 0.04, 1e-6},
      {"FloatFloatCrossCurrencySwap_USD_SOFR_EURIBOR3m_EUR_5Y_Quarterly_Quarterly", 0.001, 1e-6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.identifier);
    const double sensitivity = quote_sensitivity(step(), calibration(c.identifier, c.quote));
    const double up = residual(calibration(c.identifier, c.quote + c.bump));
    const double down = residual(calibration(c.identifier, c.quote - c.bump));
    // A central difference cancels the second-order term, which matters for the yield-quoted bond,
    // whose price is curved in its yield. The tolerance is relative for sensitivities above 1 and
    // absolute below, so small ones such as the future's 0.01 are held to 1e-6.
    EXPECT_NEAR(sensitivity, (up - down) / (2.0 * c.bump), 1e-6 * std::max(1.0, std::fabs(sensitivity)));
  }
}

// The residual is linear in the fixed rate: its value at zero plus the rate times the fixed-leg
// annuity. One pricing at a zero rate therefore yields the par rate without a search, and
// repricing at that rate must bring the residual back to zero.
TEST_F(BootstrapResidualsTest, PayerSwapAtTheParRateHasZeroResidual) {
  const RateDefinition definition(DayCounter::Thirty360, Compounding::Compounded, Frequency::Annual);
  // Uses the swap builder directly so the test can choose the paying side and the rate; the quote
  // stays empty because the rate is carried by the swap.
  const auto payer = [&](double fixed_rate) {
    Swap<double> swap = MakeSwap<double>()
                            .with_identifier("USD-5Y-payer")
                            .with_notional(1e6)
                            .with_fixed_rate(fixed_rate)
                            .with_rate_definition(definition)
                            .with_market_index(MarketIndexKind::TermSOFR3m)
                            .with_currency(Currency::USD)
                            .with_start_date(kReference)
                            .with_maturity_date(Date(2030, 1, 15))
                            .with_side(Side::PayShort)
                            .build();
    return CalibrationInstrument{Quote{}, CalibrationInstrumentType(std::move(swap)), fixed_rate, Date(2030, 1, 15),
                                 Level::Mid};
  };
  const CalibrationInstrument zero_rate = payer(0.0);
  const auto& fixed_leg = std::get<Swap<double>>(zero_rate.instrument.variant()).legs()[0];
  // The sign checks below hold only if the first leg is the fixed one and is paid.
  ASSERT_EQ(fixed_leg.side(), Side::PayShort);
  const double annuity = fixed_leg_annuity(fixed_leg, step());
  EXPECT_LT(annuity, 0.0);
  // The annuity is negative because the leg is paid, so the minus sign turns the positive floating
  // value into a positive rate.
  const double par_rate = -residual(zero_rate) / annuity;
  EXPECT_GT(par_rate, 0.04);

  const CalibrationInstrument at_par = payer(par_rate);
  const auto& legs = std::get<Swap<double>>(at_par.instrument.variant()).legs();
  const BootstrappedCurve& sofr = curves_.at(MarketIndexKind::SOFR);
  // A fixed leg projects nothing, hence the null forward curve.
  EXPECT_LT(leg_pv(step(), legs[0], sofr, nullptr), 0.0);
  EXPECT_NEAR(residual(at_par), 0.0, 1e-8);
}

// A floating leg with both notional exchanges, projected and discounted on the same curve,
// is worth nothing: at zero spread a float-float cross-currency swap has a zero residual
// whatever the FX spot, which checks the signs of disbursements and redemptions.
TEST_F(BootstrapResidualsTest, FloatingLegsWithNotionalExchangesPriceAtPar) {
  const MarketIndex eur_collateral = MarketIndex::collateral(Currency::EUR, Currency::USD);
  const std::string identifier = "FloatFloatCrossCurrencySwap_USD_SOFR_EURIBOR3m_EUR_5Y_Quarterly_Quarterly";
  // Matches the EURIBOR3m curve's 0.027, so the EUR leg is projected and discounted on equal
  // curves. The USD leg already uses SOFR for both.
  add(sloped_curve(eur_collateral, 0.027));
  EXPECT_NEAR(residual(calibration(identifier, 0.0)), 0.0, 1e-12);

  // With the EUR leg off par, the residual is its PV turned into USD: divided by the spot
  // of EUR per USD (1 / 1.04), not multiplied by it.
  add(sloped_curve(eur_collateral, 0.025));
  const CalibrationInstrument swap = calibration(identifier, 0.0);
  const Leg<double>& eur_leg = std::get<FloatFloatCrossCurrencySwap<double>>(swap.instrument.variant()).legs()[1];
  const double eur_pv =
      leg_pv(step(), eur_leg, curves_.at(eur_collateral), &curves_.at(MarketIndexKind::EURIBOR3m));
  // Guards the next check: with a PV this large, multiplying by 1.04 and dividing by it differ by
  // more than 7e-5, far beyond the 1e-12 tolerance.
  EXPECT_GT(std::fabs(eur_pv), 1e-3);
  // The USD leg is still worth nothing, so the whole residual comes from the EUR leg.
  EXPECT_NEAR(residual(swap), eur_pv * 1.04, 1e-12);
}

TEST_F(BootstrapResidualsTest, BondPricesMatchTheirOwnYield) {
  const CalibrationInstrument by_yield = calibration("FixedRateBond_USD_SOFR_10Y_Semiannual_0.045_AnchorYield", 0.045);
  const FixedRateBond<double>& bond = std::get<BondCalibration>(by_yield.instrument.variant()).bond;
  const double par_price = yield_price(step(), bond.leg(), bond.units(), 0.045);
  // Discounting at the coupon rate prices a bond near par (accrual fractions of half years
  // are not exactly a half under Actual/Actual).
  EXPECT_NEAR(par_price, 100.0, 0.05);

  // On the curve of that same flat yield, curve price and yield price agree.
  const RateDefinition definition = bond.yield_rate_definition();
  // Takes the day counter of the bond's yield instead of the usual curve one, so that curve times
  // and yield times agree for a given date.
  BootstrappedCurve flat = make_trial_curve({0.0}, {}, MarketIndexKind::SOFR, kReference, Interpolator::LogLinear,
                                            definition.day_counter());
  // Twenty half-year steps reach the ten-year maturity. The logarithm of a compounded flat yield's
  // discount factor is linear in time, so log-linear interpolation adds no error between nodes.
  for (int half_years = 1; half_years <= 20; ++half_years) {
    const double t = definition.day_counter().year_fraction(kReference, kReference + Period(6 * half_years, TimeUnit::Months));
    flat.times.push_back(t);
    flat.discount_factors.push_back(InterestRate<double>(0.045, definition).discount_factor(t));
  }
  add(std::move(flat));
  EXPECT_NEAR(residual(by_yield), 0.0, 1e-9);
  // The same bond quoted by price must agree too, when its quote is the price computed from the
  // yield.
  EXPECT_NEAR(residual(calibration("FixedRateBond_USD_SOFR_10Y_Semiannual_0.045_AnchorPrice", par_price)), 0.0, 1e-9);
}

// A yield-quoted bond prices each of its flows on the flat curve of its yield too. That
// curve's nodes are checked once, when it is formed: a daily bond's residual must check as
// many nodes as the curve has, not that many for each of the thousands of flows it reads.
TEST_F(BootstrapResidualsTest, YieldBondResidualChecksTheFlatCurveNodesOnce) {
  // Unlike the trial curve helper, this one is handed the factor 1 at time 0 explicitly, so both
  // lists have equal length.
  std::vector<double> times{0.0};
  std::vector<double> factors{1.0};
  for (const double t : {1.0, 5.0, 10.0, 30.0}) {
    times.push_back(t);
    factors.push_back(std::exp(-0.04 * t));
  }
  add(make_checked_curve(times, factors, MarketIndexKind::SOFR, kReference, Interpolator::LogLinear,
                         kCurveDayCounter));
  const CalibrationInstrument bond = calibration("FixedRateBond_USD_SOFR_10Y_Daily_0.04", 0.04);
  const std::size_t flows = std::get<BondCalibration>(bond.instrument.variant()).bond.leg().cashflows().size();
  // Makes the bound below meaningful: with over 2500 flows, checking the nodes again for each flow
  // would count millions instead of thousands.
  ASSERT_GT(flows, 2500u);
  const BootstrapStep on_curves = step();
  // The counter is a running total, so it is read after the curve, the bond and the step exist;
  // whatever building them added stays out of the difference.
  const std::uint64_t before = bootstrapped_curve_nodes_checked();
  const double r = calibration_residual(on_curves, bond);
  // The flat curve: the disbursement date at 0, then one node per later payment date.
  EXPECT_LE(bootstrapped_curve_nodes_checked() - before, flows);
  EXPECT_TRUE(std::isfinite(r));
}

// Bonds are assembled flow by flow so that a disbursement can be left out or a floating coupon
// slipped in. Pricing and sensitivity reach the problem by different routes and report it with
// different errors.
TEST_F(BootstrapResidualsTest, BondsWithoutDisbursementOrWithFloatingCouponsAreRefused) {
  const RateDefinition definition(DayCounter::ActualActual, Compounding::Compounded, Frequency::Annual);
  const Date start = kReference;
  const Date end(2026, 1, 15);
  // The calibration strategy decides which route is taken: AnchorPrice compares prices,
  // AnchorYield goes through the yield.
  const auto bond = [&](std::vector<CashflowType<double>> cashflows, BondCalibrationStrategy strategy) {
    Leg<double> leg(std::move(cashflows), Currency::USD, Side::LongReceive, AssetClass::FixedIncome,
                    MarketIndex(MarketIndexKind::SOFR), std::nullopt, InterestRate<double>(0.05, definition),
                    std::nullopt, 0, end, end);
    FixedRateBond<double> product(std::move(leg), "B", MarketIndex(MarketIndexKind::SOFR), 100.0, Currency::USD);
    return CalibrationInstrument{Quote{}, CalibrationInstrumentType(BondCalibration{std::move(product), strategy}),
                                 0.05, end, Level::Mid};
  };
  const CashflowType<double> coupon = fixed_cashflow(InterestRate<double>(0.05, definition), start, end, end, 1.0);
  const CashflowType<double> floating =
      floating_cashflow<double>(MarketIndexKind::SOFR, std::nullopt, std::nullopt, start, end, end, 1.0, 0.0);
  const Redemption redemption(1.0, end);
  const Disbursement disbursement(1.0, start);

  // The price is expressed relative to the initial disbursement, so without one there is nothing
  // to normalise by.
  expect_cv_error([&] { (void)residual(bond({coupon, redemption}, BondCalibrationStrategy::AnchorPrice)); },
                  CvErrorKind::InvalidValue,
                  "Invalid value error: Cannot normalize fixed-leg price without an initial disbursement");
  // The same flows under AnchorYield fail earlier, on the date of the disbursement, which the
  // yield calculation needs.
  expect_cv_error([&] { (void)quote_sensitivity(step(), bond({coupon, redemption}, BondCalibrationStrategy::AnchorYield)); },
                  CvErrorKind::ValueNotSet, "Value not set error: Initial disbursement date for yield calibration");
  expect_cv_error(
      [&] {
        (void)quote_sensitivity(step(), bond({disbursement, floating, redemption}, BondCalibrationStrategy::AnchorYield));
      },
      CvErrorKind::InvalidValue, "Invalid value error: Yield calibration requires a fixed-rate leg");
}

TEST_F(BootstrapResidualsTest, LegsWithNonLinearOrUnknownCashflowsAreRefused) {
  const Date start = kReference;
  const Date end(2025, 4, 15);
  const CashflowType<double> capped =
      CashflowType<double>::floating(MarketIndexKind::SOFR, 0.0, std::nullopt, 0.05).for_period(start, end, end,
                                                                                                   std::nullopt, 1.0);
  // Confirms that the 0.05 limit turned the coupon into an option-embedded one; a plain floating
  // coupon would be priced and the refusal below would not be exercised.
  ASSERT_EQ(capped.kind(), CashflowKind::OptionEmbeddedCoupon);
  const BootstrappedCurve& sofr = curves_.at(MarketIndexKind::SOFR);
  for (const CashflowType<double>& cashflow : {capped, CashflowType<double>(ConstantAmount(1.0, end))}) {
    SCOPED_TRACE(kind_name(cashflow.kind()));
    const Leg<double> leg({cashflow}, Currency::USD, Side::LongReceive, AssetClass::InterestRate, std::nullopt,
                          MarketIndex(MarketIndexKind::SOFR), std::nullopt, 0.0, 0, end, end);
    // SOFR serves as both discount and forward curve, so a lacking curve cannot be the cause of
    // the error.
    expect_cv_error([&] { (void)leg_pv(step(), leg, sofr, &sofr); }, CvErrorKind::InvalidValue,
                    "Invalid value error: Unsupported cashflow type for PV calculation");
  }
}

// The swap is built on an earlier date, so part of its first overnight coupon has accrued before
// the reference date and has to come from fixings, not from the curve.
TEST_F(BootstrapResidualsTest, OvernightCouponsStartedBeforeTheStepReadPastFixings) {
  const CalibrationInstrument ois = calibration("OIS_USD_SOFR_1Y", 0.042, Date(2025, 1, 2));
  const auto& overnight_leg = std::get<OvernightIndexSwap>(ois.instrument.variant()).legs()[1];
  const auto& first_coupon = *overnight_leg.cashflows().front().get_if<FloatingRateCoupon<double>>();
  ASSERT_LT(first_coupon.accrual_start_date(), kReference);

  const auto with_fixings = [&](double rate) {
    FixingStore fixings;
    // Fills every calendar day, weekends included, from well before the accrual start up to the
    // day before the reference date, so no lookup in the accrued part comes up empty.
    for (Date d(2024, 12, 20); d < kReference; d += 1) fixings.add_fixing(MarketIndexKind::SOFR, d, rate);
    return calibration_residual(step(&fixings), ois);
  };
  // Higher past fixings raise what the overnight leg's first coupon pays.
  EXPECT_NE(with_fixings(0.05), with_fixings(0.04));
  const double past_days = static_cast<double>(kReference - first_coupon.accrual_start_date());
  const double payment_df = curves_.at(MarketIndexKind::SOFR).discount_factor(first_coupon.payment_date());
  // A rate 0.01 higher adds 0.01 * days / 360 per unit notional, discounted from the payment date;
  // ten past days would give about 0.00028. Daily compounding adds small cross terms, which the
  // 2e-5 tolerance absorbs. The absolute value makes the check independent of the leg's side.
  EXPECT_NEAR(std::fabs(with_fixings(0.05) - with_fixings(0.04)), 0.01 * past_days / 360.0 * payment_df, 2e-5);

  const FixingStore none;
  const CalibrationInstrument instruments[] = {ois};
  // With an empty store the first fixing looked up, at the accrual start, is the one reported, and
  // the vector version prefixes the instrument's identifier.
  expect_cv_error([&] { (void)calibration_residuals(step(&none), instruments); }, CvErrorKind::Context,
                  "pricing calibration instrument 'OIS_USD_SOFR_1Y': Not found error: Missing SOFR overnight fixing for " +
                      first_coupon.accrual_start_date().to_string());
}

TEST_F(BootstrapResidualsTest, ResidualVectorStopsAtTheFirstFailureAndNamesTheInstrument) {
  // The second and third instruments both fail, for different reasons: no ESTR curve is set up,
  // and caps are not supported. Seeing the deposit's error shows that evaluation runs in order and
  // stops there.
  const CalibrationInstrument instruments[] = {
      calibration("OIS_USD_SOFR_1Y", 0.042),
      calibration("FixedRateDeposit_EUR_ESTR_3M", 0.03),
      calibration("CapFloor_USD_TermSOFR3m_5Y_ATM_Normal", 0.01),
  };
  expect_cv_error([&] { (void)calibration_residuals(step(), instruments); }, CvErrorKind::Context,
                  "pricing calibration instrument 'FixedRateDeposit_EUR_ESTR_3M': Not found error: Missing curve ESTR "
                  "for deposit");
  // The span covers the first instrument alone, which prices without error, so the vector holds
  // one value equal to the single-instrument result.
  const std::vector<double> first = calibration_residuals(step(), std::span(instruments, 1));
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0], residual(instruments[0]));
}

TEST_F(BootstrapResidualsTest, MissingCurvesAndUnsupportedKindsFailWithTheirOwnTexts) {
  // Erased before any step is built, so no step is left pointing at the removed curve. The EUR
  // collateral curve remains, which is why the FX forward complains about its quote currency.
  curves_.erase(MarketIndexKind::SOFR);
  const struct {
    std::string identifier;
    double quote;
    CvErrorKind kind;
    std::string text;
  } cases[] = {
      {"Future_USD_SOFR_H5", 95.5, CvErrorKind::NotFound, "Not found error: Missing curve SOFR for rate futures"},
      {"FixedRateBond_USD_SOFR_10Y_0.045", 0.04, CvErrorKind::NotFound,
       "Not found error: Missing curve SOFR for fixed-rate bond"},
      {"FxForward_EURUSD_3M_AnchorOutrightPrice", 1.05, CvErrorKind::NotFound,
       "Not found error: Missing discount curve SOFR for FX forward quote currency"},
      {"OIS_USD_SOFR_5Y", 0.04, CvErrorKind::NotFound, "Not found error: Missing discount curve SOFR"},
      {"CapFloor_USD_TermSOFR3m_5Y_ATM_Normal", 0.01, CvErrorKind::InvalidValue,
       "Invalid value error: Calibration Instrumet of type CalibrationInstrumentType::CapFloor is not supported for "
       "curve bootstrapping."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.identifier);
    expect_cv_error([&] { (void)residual(calibration(c.identifier, c.quote)); }, c.kind, c.text);
  }
  // The sensitivity function rejects the kind itself, with a text different from the residual's.
  expect_cv_error([&] { (void)quote_sensitivity(step(), calibration("CapFloor_USD_TermSOFR3m_5Y_ATM_Normal", 0.01)); },
                  CvErrorKind::InvalidValue, "Invalid value error: Unsupported instrument type for quote sensitivity");
}

}  // namespace
}  // namespace corvane
