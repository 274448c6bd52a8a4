/*
 * Checks the closed-form caplet and floorlet pricer against values worked out here in plain
 * doubles: Black's and Bachelier's formulas, fed with the forward, strike, volatility and discount
 * factor read from the same context the pricer is given. A test builds a position with caplet()
 * and trade(), prices it through evaluate() and compares the price with caplet_reference_value().
 * Sensitivities are compared with finite differences over markets rebuilt with one quote moved,
 * and refusals by error kind and exact text. Two fixtures build one market per suite and share it
 * through static pointers, so their tests only read it; the other tests build their own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "ad/tape.hpp"
#include "discounting/single_curve_csa_discount_policy.hpp"
#include "indices/rate_index_details.hpp"
#include "pricers/rates/black_cap_testing.hpp"
#include "pricers/rates/closed_form_black_caplet_pricer.hpp"
#include "rates/ad_curve_element.hpp"
#include "support/example_market_inputs.hpp"
#include "support/expect_cv_error.hpp"
#include "support/finite_difference.hpp"
#include "support/caplet_market.hpp"
#include "support/sofr_indices.hpp"
#include "volatility/volatility_surface.hpp"

namespace corvane {
namespace {

// Written with erfc rather than 1 + erf so the lower tail keeps its digits: at x = -10 the sum
// would cancel to nothing, while erfc returns the tiny probability itself. At x = 0 it gives 0.5.
double normal_cdf(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }

// Black's undiscounted call or put, written out here rather than taken from the library.
double black(double forward, double strike, double volatility, double time, bool call) {
  // The total standard deviation divides the next line, so volatility and time must both be
  // positive, and the logarithm needs a positive forward and strike. At the money with volatility
  // 0.40 and one year, total is 0.40, d1 is 0.2 and d2 is -0.2, and the call is worth about 0.159
  // of the forward.
  const double total = volatility * std::sqrt(time);
  const double d1 = std::log(forward / strike) / total + 0.5 * total;
  const double d2 = d1 - total;
  // The put is written with the mirrored arguments rather than as the call less (forward -
  // strike), so a small put is not left as the difference of two large numbers.
  return call ? forward * normal_cdf(d1) - strike * normal_cdf(d2)
              : strike * normal_cdf(-d2) - forward * normal_cdf(-d1);
}

// Bachelier's undiscounted call or put, likewise.
double bachelier(double forward, double strike, double volatility, double time, bool call) {
  // Here total is in units of the rate itself, not a fraction of it, which is why zero and
  // negative strikes pass through. It must still be positive, as it divides the next line.
  const double total = volatility * std::sqrt(time);
  const double d = (forward - strike) / total;
  const double density = std::exp(-0.5 * d * d) / std::sqrt(2.0 * std::numbers::pi);
  // At forward = strike the first term vanishes and both types are worth total / sqrt(2 pi), about
  // 0.399 of total: with volatility 0.01 and one year, about 0.00399. Call less put is forward -
  // strike for any volatility.
  return call ? (forward - strike) * normal_cdf(d) + total * density
              : (strike - forward) * normal_cdf(-d) + total * density;
}

// The option fixes on the first day of its accrual and pays on the last, so start and end each
// fill two of the constructor's dates. A test that needs a fixing date apart from the accrual
// start has to call the constructor directly.
CapletFloorlet caplet(Strike strike, CapletFloorletType type, Date start = Date(2026, 4, 15),
                      Date end = Date(2026, 7, 15), const MarketIndex& index = kTermSofr3m) {
  return CapletFloorlet(strike, "SOFR3M-CPL", index, start, start, end, end, type, Currency::USD);
}

// The notional stays positive for either direction; the side alone carries the sign, which the
// reference value applies in turn.
CapletFloorletTrade trade(CapletFloorlet instrument, double notional = 1e7, Side side = Side::LongReceive,
                          Date trade_date = kTradeDate) {
  return {std::move(instrument), notional, trade_date, side};
}

// The policy is handed over to a pricer made for this one call, and the default argument makes a
// fresh policy each time it is used, so calls share no pricer. Passing nullptr asks for pricing
// without a policy.
EvaluationResults evaluate(const CapletFloorletTrade& position, std::vector<Request> requests,
                           const PricingContext& context, std::unique_ptr<DiscountPolicy> policy = sofr_csa()) {
  // Recording is switched off before pricing so that the price starts from the same tape state
  // whatever ran before. It also makes a later check of Tape::is_recording() speak for the pricer:
  // a true there can only come from the call just made.
  Tape::stop_recording();
  return ClosedFormBlackCapletPricer(std::move(policy)).evaluate(position, requests, context);
}

using OptionFormula = double (*)(double forward, double strike, double volatility, double time, bool call);

// The caplet's forward from the context's own curve, its strike by its rule (Relative(x) at
// F (1 + x)) and that strike's key on a surface keyed as `keying`: the strike itself, or its
// offset from F (F x for Relative(x)).
struct CapletStrike {
  double forward;
  double strike;
  double key;
};

// Repeats the strike rules independently of the pricer, so both the price tests and the vega tests
// can ask where the volatility should be read. With a forward of 0.04, Relative(0.1) gives strike
// 0.044, whose key is 0.044 by strike and 0.004 by offset; Absolute(0.035) has offset key -0.005.
CapletStrike caplet_strike(const CapletFloorlet& c, const PricingContext& context, SmileKeying keying) {
  const RateDefinition definition = c.market_index().rate_index_details()->rate_definition();
  // The forward is read from the curve of the caplet's own index, whatever curve discounts the
  // payment, and is stripped to a plain number by value().
  const ADCurveElement& forward_curve = context.constructed_elements().discount_curve(c.market_index())->curve();
  const double forward = value(forward_curve.forward_rate(c.start_accrual_date(), c.end_accrual_date(),
                                                          definition.compounding(), definition.frequency()));
  // The stored value is the strike only for an absolute rule; the two lines after it replace it
  // for the rules that depend on the forward.
  double strike = c.strike().value();
  if (c.strike().kind() == StrikeKind::Atm) strike = forward;
  if (c.strike().kind() == StrikeKind::Relative) strike = forward * (1.0 + c.strike().value());
  double key = strike;
  if (keying == SmileKeying::ForwardOffset) {
    // Atm and Relative offsets are formed from the rule rather than by subtracting the forward
    // from the strike, which would bring rounding into the key: an at-the-money key is exactly
    // zero.
    key = c.strike().kind() == StrikeKind::Atm        ? 0.0
          : c.strike().kind() == StrikeKind::Relative ? forward * c.strike().value()
                                                      : strike - forward;
  }
  return {forward, strike, key};
}

// The reference value from the context's own curves and surface, plain numbers only, with
// time to expiry from the context's evaluation date.
double caplet_reference_value(const CapletFloorletTrade& position, const PricingContext& context,
                              const MarketIndex& discounting, OptionFormula formula,
                              SmileKeying keying = SmileKeying::Strike) {
  const CapletFloorlet& c = position.instrument();
  const RateDefinition definition = c.market_index().rate_index_details()->rate_definition();
  const auto& elements = context.constructed_elements();
  const ADCurveElement& discount_curve = elements.discount_curve(discounting)->curve();
  const VolatilitySurface& surface = elements.volatility_surface(c.market_index())->surface();
  const auto [forward, strike, key] = caplet_strike(c, context, keying);
  // The surface is read at the fixing date, while the square root of time below runs to the
  // accrual start. For positions made by caplet() the two dates are the same.
  const double volatility = value(surface.volatility_from_date(c.fixing_date(), key));
  // The clock starts at the evaluation date and the trade date plays no part. For an accrual
  // starting today the result is zero and the formulas above would divide by it, so such a caplet
  // needs another reference.
  const double time = definition.day_counter().year_fraction(context.evaluation_date(), c.start_accrual_date());
  const double accrual = definition.day_counter().year_fraction(c.start_accrual_date(), c.end_accrual_date());
  // Discounting is to the payment date, not the accrual end, though caplet() sets them equal.
  const double discount = value(discount_curve.discount_factor(c.payment_date()));
  const double sign = position.side() == Side::PayShort ? -1.0 : 1.0;
  return sign * discount * formula(forward, strike, volatility, time, c.payoff_type() == CapletFloorletType::Caplet) *
         accrual * position.notional();
}

class ClosedFormBlackCapletPricerTest : public ::testing::Test {
 protected:
  // Runs once before the suite's first test, so the curves and the surface are built once and not
  // for each case. Tests that need a moved quote ask inputs_ for a changed copy and take a new
  // context from it, leaving context_ as the others expect it.
  static void SetUpTestSuite() {
    inputs_ = new testing::ExampleMarketInputs({.curves = {kSofr, kTermSofr3m}, .surfaces = {kTermSofr3m}});
    context_ = new PricingContext(inputs_->context());
  }
  static void TearDownTestSuite() {
    delete context_;
    delete inputs_;
  }

  // The formula is fixed to Black's and the keying to the strike itself, which suits this
  // fixture's surface only; the normal-surface tests call the underlying function with their own
  // choices.
  static double reference_value(const CapletFloorletTrade& position, const MarketIndex& discounting = kSofr) {
    return caplet_reference_value(position, *context_, discounting, black);
  }

  static testing::ExampleMarketInputs* inputs_;
  static PricingContext* context_;
};

testing::ExampleMarketInputs* ClosedFormBlackCapletPricerTest::inputs_ = nullptr;
PricingContext* ClosedFormBlackCapletPricerTest::context_ = nullptr;

TEST_F(ClosedFormBlackCapletPricerTest, ValuesMatchBlacksFormulaForEveryStrikeKind) {
  const struct {
    const char* name;
    Strike strike;
    CapletFloorletType type;
  } cases[] = {
      {"absolute caplet", Strike::absolute(0.04), CapletFloorletType::Caplet},
      {"absolute floorlet", Strike::absolute(0.04), CapletFloorletType::Floorlet},
      {"atm caplet", Strike::atm(), CapletFloorletType::Caplet},
      {"relative caplet, F (1 + x)", Strike::relative(0.1), CapletFloorletType::Caplet},
      {"relative floorlet", Strike::relative(-0.2), CapletFloorletType::Floorlet},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CapletFloorletTrade position = trade(caplet(c.strike, c.type));
    const double price = *evaluate(position, {Request::Value}, *context_).price;
    // The tolerance below is a fraction of the price, so the price must be shown positive first: a
    // zero or negative one would leave no usable tolerance.
    EXPECT_GT(price, 0.0);
    EXPECT_NEAR(price, reference_value(position), 1e-10 * price);
  }
}

TEST_F(ClosedFormBlackCapletPricerTest, WithoutAPolicyTheForwardCurveDiscountsAndOtherKindsArePassedOver) {
  const CapletFloorletTrade position = trade(caplet(Strike::absolute(0.04), CapletFloorletType::Caplet));
  // Value is placed between two kinds the pricer does not fill, so the test also shows that an
  // unsupported kind neither stops the evaluation nor hides the one after it.
  const EvaluationResults results =
      evaluate(position, {Request::FairRate, Request::Value, Request::Cashflows}, *context_, nullptr);
  EXPECT_NEAR(*results.price, reference_value(position, kTermSofr3m), 1e-10 * *results.price);
  // Guards the comparison above: if the SOFR and term curves discounted alike, a pricer that
  // ignored the missing policy would pass unnoticed.
  EXPECT_NE(*results.price, *evaluate(position, {Request::Value}, *context_).price);
  EXPECT_FALSE(results.fair_rate);
  EXPECT_FALSE(results.cashflows);
  const auto request = ClosedFormBlackCapletPricer().market_data_request(position, kTradeDate);
  // An assertion that ends the test, because the next line dereferences both optionals.
  ASSERT_TRUE(request && request->constructed_elements_request());
  // Two elements are the index's own curve and its volatility surface. The SOFR policy adds the
  // discount curve and makes three, as SOFR is not the caplet's index; without a policy the
  // forward curve serves twice and is asked for once.
  EXPECT_EQ(request->constructed_elements_request()->size(), 2u);
  EXPECT_EQ(ClosedFormBlackCapletPricer(sofr_csa())
                .market_data_request(position, kTradeDate)
                ->constructed_elements_request()
                ->size(),
            3u);
}

TEST_F(ClosedFormBlackCapletPricerTest, AShortPositionIsWorthMinusTheLongOneAndTheNotionalScales) {
  const std::vector<Request> both{Request::Value, Request::Sensitivities};
  for (const CapletFloorletType type : {CapletFloorletType::Caplet, CapletFloorletType::Floorlet}) {
    SCOPED_TRACE(name(type));
    const CapletFloorlet instrument = caplet(Strike::absolute(0.04), type);
    const EvaluationResults long_one = evaluate(trade(instrument), both, *context_);
    const EvaluationResults short_one = evaluate(trade(instrument, 1e7, Side::PayShort), both, *context_);
    EXPECT_GT(*long_one.price, 0.0);
    // The reference carries the sign of the side itself, so this checks the short price on its own
    // and not just as the mirror of the long one.
    EXPECT_NEAR(*short_one.price, reference_value(trade(instrument, 1e7, Side::PayShort)), 1e-10 * *long_one.price);
    expect_negated(short_one, long_one);
    const EvaluationResults doubled = evaluate(trade(instrument, 2e7), both, *context_);
    EXPECT_NEAR(*doubled.price, 2.0 * *long_one.price, 1e-12 * *doubled.price);
    // Each sensitivity must double with the notional, not only the price. The fixed 1e-12 keeps
    // the tolerance above zero for quotes that do not move the value.
    for (std::size_t i = 0; i < long_one.sensitivities->values().size(); ++i) {
      EXPECT_NEAR(doubled.sensitivities->values()[i], 2.0 * long_one.sensitivities->values()[i],
                  1e-9 * std::fabs(doubled.sensitivities->values()[i]) + 1e-12);
    }
  }
}

// The clock of an option starts when it is valued: a position traded long ago, on the
// evaluation date or for a later date holds the same option today.
TEST_F(ClosedFormBlackCapletPricerTest, TheValueDoesNotDependOnTheTradeDate) {
  const CapletFloorlet instrument = caplet(Strike::absolute(0.04), CapletFloorletType::Caplet);
  const std::vector<Request> both{Request::Value, Request::Sensitivities};
  const EvaluationResults on_the_evaluation_date = evaluate(trade(instrument), both, *context_);
  // The last date lies a year after the evaluation date. A clock started at the trade date would
  // give that position 90 days to the start on 2026-04-15 in place of 455, and the 2020 one
  // several years too many, so either mistake would show in the price.
  for (const Date trade_date : {Date(2020, 3, 2), Date(2024, 7, 15), Date(2026, 1, 15)}) {
    SCOPED_TRACE(trade_date.to_string());
    const EvaluationResults results =
        evaluate(trade(instrument, 1e7, Side::LongReceive, trade_date), both, *context_);
    EXPECT_NEAR(*results.price, *on_the_evaluation_date.price, 1e-12);
    EXPECT_EQ(results.sensitivities, on_the_evaluation_date.sensitivities);
  }
}

TEST_F(ClosedFormBlackCapletPricerTest, SensitivitiesMatchRebuiltMarkets) {
  const CapletFloorletTrade position = trade(caplet(Strike::absolute(0.042), CapletFloorletType::Caplet));
  const EvaluationResults results = evaluate(position, {Request::Sensitivities, Request::Value}, *context_);
  // A reference is enough here because results is a named object that outlives it; the tests that
  // take the map from a temporary result copy it instead.
  const SensitivityMap& map = *results.sensitivities;
  // The SOFR and term curves' quotes and the surface's nodes, each label once, sorted.
  std::vector<std::string> expected;
  for (const auto& curve : inputs_->curves()) expected.insert(expected.end(), curve.quotes.begin(), curve.quotes.end());
  expected.insert(expected.end(), inputs_->surfaces().front().quotes.begin(), inputs_->surfaces().front().quotes.end());
  std::sort(expected.begin(), expected.end());
  // The whole lists are compared, so a quote that does not affect the value must still have its
  // entry, and a label shared by several curves or reported twice would fail.
  EXPECT_EQ(map.instrument_keys(), expected);

  // Without this flag the loop could pass with zero vega on both sides, the map and the rebuilt
  // markets agreeing that no volatility matters.
  bool some_volatility_moves_it = false;
  for (std::size_t i = 0; i < map.instrument_keys().size(); ++i) {
    const std::string& label = map.instrument_keys()[i];
    SCOPED_TRACE(label);
    // Prices the position again in a market built anew from the changed quote, so the difference
    // includes the effect of refitting the curves and the surface and not just that of moving one
    // finished number.
    const auto moved = [&](double mid) {
      return *evaluate(position, {Request::Value}, inputs_->with_quote_mid(label, mid).context()).price;
    };
    const double reference = central_difference(moved, *inputs_->quote_mid(label), 1e-5);
    // The floor is the bootstraps' own noise: each stops within 1e-12 of its quotes.
    EXPECT_NEAR(map.values()[i], reference, 1e-6 * std::fabs(reference) + 1e-3);
    some_volatility_moves_it = some_volatility_moves_it || (label.starts_with("CapletFloorlet") && reference != 0.0);
  }
  EXPECT_TRUE(some_volatility_moves_it);
}

TEST_F(ClosedFormBlackCapletPricerTest, RefusesWhatBlacksFormulaCannotPrice) {
  // Each case must fail with its exact kind and wording. In the last one the option's clock would
  // run from 15 January back to 13 January, minus two days, and the square root of that is not a
  // number, so it has to be refused before the formula is reached.
  const struct {
    const char* name;
    CapletFloorletTrade position;
    CvErrorKind kind;
    const char* text;
  } cases[] = {
      {"zero strike", trade(caplet(Strike::absolute(0.0), CapletFloorletType::Caplet)), CvErrorKind::InvalidValue,
       "Invalid value error: strike must be positive"},
      {"negative strike", trade(caplet(Strike::absolute(-0.01), CapletFloorletType::Floorlet)),
       CvErrorKind::InvalidValue, "Invalid value error: strike must be positive"},
      // Fixed before the evaluation date on a term index: a known amount, which the fixing
      // store must hold.
      {"fixed without its fixing",
       trade(caplet(Strike::absolute(0.04), CapletFloorletType::Floorlet, Date(2024, 12, 16), Date(2025, 3, 17)),
             1e7, Side::PayShort, Date(2024, 7, 15)),
       CvErrorKind::NotFound,
       "Not found error: Floorlet SOFR3M-CPL from 2024-12-16 to 2025-03-17 fixed on 2024-12-16, before the "
       "evaluation date 2025-01-15, and the fixing store holds no TermSOFR3m fixing for that date: add it to the "
       "fixing store"},
      // A caplet cannot fix after its accrual has started: its option would run past the
      // start its clock runs to.
      {"fixing after its accrual started",
       trade(CapletFloorlet(Strike::absolute(0.04), "LATE-CPL", kTermSofr3m, Date(2025, 1, 17), Date(2025, 1, 13),
                            Date(2025, 4, 14), Date(2025, 4, 14), CapletFloorletType::Caplet, Currency::USD)),
       CvErrorKind::InvalidValue,
       "Invalid value error: Caplet LATE-CPL from 2025-01-13 to 2025-04-14 fixes on 2025-01-17, not before the "
       "evaluation date 2025-01-15, though its accrual has started: give it a fixing date on or before 2025-01-13"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_cv_error([&] { (void)evaluate(c.position, {Request::Value}, *context_); }, c.kind, c.text);
    // A refusal leaves by exception, and a tape still recording afterwards would go on collecting
    // operations from whatever code runs next on it.
    EXPECT_FALSE(Tape::is_recording());
  }
}

TEST_F(ClosedFormBlackCapletPricerTest, NamesTheMissingMarketData) {
  const CapletFloorletTrade position = trade(caplet(Strike::absolute(0.04), CapletFloorletType::Caplet));
  // A EUR caplet on a USD rate is no product corvane prices: it is refused when it is made,
  // before any market data is asked for.
  expect_cv_error(
      [&] {
        (void)CapletFloorlet(Strike::absolute(0.04), "EUR-CPL", kTermSofr3m, Date(2026, 4, 15), Date(2026, 4, 15),
                             Date(2026, 7, 15), Date(2026, 7, 15), CapletFloorletType::Caplet, Currency::EUR);
      },
      CvErrorKind::InvalidValue,
      "Invalid value error: market_index TermSOFR3m is a USD rate, but currency is EUR, and corvane makes no quanto "
      "adjustment to set EUR flows on a USD rate; write a EUR index for market_index (ESTR, the EUR overnight rate, "
      "or another), or currency USD");

  // Both curves are present and only the surface is left out, so the error can name nothing else.
  const PricingContext no_surface = testing::ExampleMarketInputs({.curves = {kSofr, kTermSofr3m}}).context();
  expect_cv_error([&] { (void)evaluate(position, {Request::Value}, no_surface); }, CvErrorKind::NotFound,
                  "Not found error: Volatility surface not found for index TermSOFR3m");
  // With no kinds asked the market data is still fetched.
  expect_cv_error([&] { (void)evaluate(position, {}, no_surface); }, CvErrorKind::NotFound,
                  "Not found error: Volatility surface not found for index TermSOFR3m");
}

const MarketIndex kEstr(MarketIndexKind::ESTR);
// EUR flows discounted under USD collateral, a different curve from both ESTR's own and SOFR's.
const MarketIndex kEurUnderUsd = MarketIndex::collateral(Currency::EUR, Currency::USD);

// The example EUR market (SOFR, ESTR and the EUR/USD collateral curve the context's USD
// collateral discounts ESTR's instruments on) with an ESTR caplet surface in Black
// volatilities, struck around the ESTR forwards.
PricingContext eur_caplet_context() {
  QuoteStoreRecords quotes = read_json_text<QuoteStoreRecords>(testing::example_file("market/quotes_eur.json"));
  VolatilitySurfaceConfiguration surface{kEstr, VolatilityType::Black, SmileType::Strike, {}, ExtrapolationPolicy::Flat};
  // Levels fall with expiry and the skews below raise both wings, so the nine volatilities vary in
  // both directions and a lookup at the wrong expiry or strike tends to change the price.
  const struct {
    const char* expiry;
    double level;
  } expiries[] = {{"1Y", 0.40}, {"2Y", 0.36}, {"5Y", 0.31}};
  // Strikes are text because they go into the quote identifier letter for letter; printing a
  // double could write 0.025 differently.
  const struct {
    const char* strike;
    double skew;
  } strikes[] = {{"0.02", 0.03}, {"0.025", 0.0}, {"0.03", 0.02}};
  for (const auto& e : expiries) {
    for (const auto& k : strikes) {
      // The 1Y expiry at strike 0.025 gives
      // CapletFloorlet_EUR_ESTR_3M_1Y_Absolute_0.025_Straddle_Black with volatility 0.40 + 0.0,
      // and at 0.02 it is 0.43.
      const std::string identifier =
          std::string("CapletFloorlet_EUR_ESTR_3M_") + e.expiry + "_Absolute_" + k.strike + "_Straddle_Black";
      quotes.quotes.push_back({identifier, e.level + k.skew, e.level + k.skew, e.level + k.skew});
      // The same identifier goes into the quote store and the surface configuration, which is how
      // the surface finds its volatilities; the two lists have to be extended together.
      surface.quotes.push_back(identifier);
    }
  }
  PricingContext context =
      PricingContext()
          .with_quote_store(QuoteStore::from_records(quotes))
          .with_fixing_store(read_json_text<FixingStore>(testing::example_file("market/fixings.json")))
          .with_fx_store(FxStore::from_records(
              read_json_text<std::vector<FxRateRecord>>(testing::example_file("market/fx_rates.json"))))
          .with_curve_configurations(
              read_json_text<std::vector<CurveConfiguration>>(testing::example_file("config/curves_eur.json")))
          .with_volatility_surface_configurations({surface});
  // Comes last, once the stores and both sets of configurations are in place, since the curves and
  // the surface are built from them.
  context.initialize();
  return context;
}

// Under a SOFR CSA a EUR caplet is discounted on the EUR/USD collateral curve, which the
// policy does not list: the request asks for it, so a context that builds it values the
// caplet on it.
TEST(ClosedFormBlackCapletPricer, AEurCapletUnderUsdCollateralIsDiscountedOnTheCollateralCurveItAsksFor) {
  const CapletFloorletTrade position = trade(CapletFloorlet(Strike::absolute(0.025), "EUR-CPL", kEstr,
                                                            Date(2026, 4, 15), Date(2026, 4, 15), Date(2026, 7, 15),
                                                            Date(2026, 7, 15), CapletFloorletType::Caplet, Currency::EUR));
  // The comparison is of vectors, so order counts: the caplet's own curve and surface, then the
  // policy's SOFR curve, then the collateral curve that is added because the caplet pays EUR.
  const std::vector<ConstructedElementRequest> expected{{ConstructedElementKind::DiscountCurve, kEstr},
                                                        {ConstructedElementKind::VolatilitySurface, kEstr},
                                                        {ConstructedElementKind::DiscountCurve, kSofr},
                                                        {ConstructedElementKind::DiscountCurve, kEurUnderUsd}};
  EXPECT_EQ(*ClosedFormBlackCapletPricer(sofr_csa()).market_data_request(position, kTradeDate)
                 ->constructed_elements_request(),
            expected);

  const PricingContext context = eur_caplet_context();
  const double price = *evaluate(position, {Request::Value}, context).price;
  const double on_collateral = caplet_reference_value(position, context, kEurUnderUsd, black);
  EXPECT_NEAR(price, on_collateral, 1e-10 * price);
  // The two curves differ enough that discounting on ESTR would show.
  EXPECT_GT(std::abs(caplet_reference_value(position, context, kEstr, black) - on_collateral), 1e-4 * price);
}

class ClosedFormBlackCapletPricerNormalSurfaceTest : public ::testing::Test {
 protected:
  // As in the Black fixture, the market is built once and shared by the suite. Here the caplets
  // are written on SOFR, so one curve gives both the forward and the discount factor.
  static void SetUpTestSuite() {
    market_ = new testing::CapletMarket();
    context_ = new PricingContext(market_->context());
  }
  static void TearDownTestSuite() {
    delete context_;
    delete market_;
  }

  static testing::CapletMarket* market_;
  static PricingContext* context_;
};

testing::CapletMarket* ClosedFormBlackCapletPricerNormalSurfaceTest::market_ = nullptr;
PricingContext* ClosedFormBlackCapletPricerNormalSurfaceTest::context_ = nullptr;

// Normal volatilities near 100bp priced as lognormal ones would be worth a fraction of
// this; and strikes at or below zero, which Black's formula refuses, are ordinary.
TEST_F(ClosedFormBlackCapletPricerNormalSurfaceTest, ValuesAreBacheliersFormulaForEveryStrike) {
  const struct {
    const char* name;
    Strike strike;
    CapletFloorletType type;
  } cases[] = {
      {"caplet", Strike::absolute(0.035), CapletFloorletType::Caplet},
      {"floorlet", Strike::absolute(0.035), CapletFloorletType::Floorlet},
      {"caplet struck at zero", Strike::absolute(0.0), CapletFloorletType::Caplet},
      {"floorlet struck below zero", Strike::absolute(-0.005), CapletFloorletType::Floorlet},
      {"atm floorlet", Strike::atm(), CapletFloorletType::Floorlet},
      {"relative caplet", Strike::relative(-0.5), CapletFloorletType::Caplet},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CapletFloorletTrade position =
        trade(caplet(c.strike, c.type, Date(2026, 4, 15), Date(2026, 7, 15), kSofr), 1e7);
    const double price = *evaluate(position, {Request::Value}, *context_).price;
    // Even the floorlet struck at -0.005 must be worth something, because a normal distribution
    // gives negative rates some probability; a price floored at zero rates would fail here.
    EXPECT_GT(price, 0.0);
    EXPECT_NEAR(price, caplet_reference_value(position, *context_, kSofr, bachelier), 1e-10 * price);
  }
  // Parity: caplet less floorlet is the discounted forward over the strike, whatever the model.
  const CapletFloorlet call = caplet(Strike::absolute(-0.005), CapletFloorletType::Caplet, Date(2026, 4, 15),
                                     Date(2026, 7, 15), kSofr);
  const CapletFloorlet put = caplet(Strike::absolute(-0.005), CapletFloorletType::Floorlet, Date(2026, 4, 15),
                                    Date(2026, 7, 15), kSofr);
  // Both options read the volatility at the same key, so it cancels in the difference and the
  // check needs no formula. With a forward of 0.04 the excess is 0.04 + 0.005, and over 91/360 on
  // 1e7 it is worth 113,750 before discounting.
  const double difference = *evaluate(trade(call), {Request::Value}, *context_).price -
                            *evaluate(trade(put), {Request::Value}, *context_).price;
  const ADCurveElement& curve = context_->constructed_elements().discount_curve(kSofr)->curve();
  const RateDefinition definition = kSofr.rate_index_details()->rate_definition();
  const double forward = value(curve.forward_rate(Date(2026, 4, 15), Date(2026, 7, 15), definition.compounding(),
                                                  definition.frequency()));
  const double accrual = definition.day_counter().year_fraction(Date(2026, 4, 15), Date(2026, 7, 15));
  EXPECT_NEAR(difference, 1e7 * accrual * value(curve.discount_factor(Date(2026, 7, 15))) * (forward + 0.005),
              1e-9);
}

TEST_F(ClosedFormBlackCapletPricerNormalSurfaceTest, SensitivitiesMatchRebuiltMarketsForBothSides) {
  for (const Side side : {Side::LongReceive, Side::PayShort}) {
    SCOPED_TRACE(name(side));
    // Fixing between the 1Y and 2Y expiries, struck between the 1% and 3% nodes.
    const CapletFloorletTrade position = trade(
        caplet(Strike::absolute(0.02), CapletFloorletType::Floorlet, Date(2026, 7, 15), Date(2026, 10, 15), kSofr),
        1e7, side);
    // The map is copied out, as the result that holds it is a temporary that ends with this
    // statement; a reference would be left dangling.
    const SensitivityMap map = *evaluate(position, {Request::Value, Request::Sensitivities}, *context_).sensitivities;
    std::size_t surface_nodes_moving_it = 0;
    for (std::size_t i = 0; i < map.instrument_keys().size(); ++i) {
      const std::string& label = map.instrument_keys()[i];
      SCOPED_TRACE(label);
      const auto moved = [&](double mid) {
        return *evaluate(position, {Request::Value}, market_->with_quote_mid(label, mid).context()).price;
      };
      // Extrapolated from two steps (Richardson): the option's curvature in the rates leaves
      // a plain central difference some 1e-5 off.
      const double mid = *market_->quote_mid(label);
      // The error of a central difference grows with the square of its step, so halving the step
      // leaves a quarter of it. Four times the finer estimate less the coarser one cancels that
      // term, and dividing by three restores the scale: with an error e at 1e-5, 4 (e / 4) - e is
      // zero.
      const double reference =
          (4.0 * central_difference(moved, mid, 5e-6) - central_difference(moved, mid, 1e-5)) / 3.0;
      EXPECT_NEAR(map.values()[i], reference, 1e-6 * std::fabs(reference) + 1e-3);
      if (label.starts_with("CapletFloorlet") && reference != 0.0) ++surface_nodes_moving_it;
    }
    // The fixing lies between two expiries and the strike between two strike nodes, so
    // interpolation draws on two times two quotes. A strike set exactly on a node, or a date on an
    // expiry, would change the count.
    EXPECT_EQ(surface_nodes_moving_it, 4u);
  }
}

// Its option has no time left: it is worth its excess at the forward, N tau P (F - K), with
// the forward of the period from the curve, as no fixing has compounded yet.
TEST_F(ClosedFormBlackCapletPricerNormalSurfaceTest, ACapletStartingOnTheEvaluationDateIsWorthItsExcessAtTheForward) {
  const Date end(2025, 4, 15);
  const ADCurveElement& curve = context_->constructed_elements().discount_curve(kSofr)->curve();
  const double accrual = DayCounter(DayCounter::Actual360).year_fraction(kTradeDate, end);
  // The simple rate over the period that one unit growing on the curve would earn: the ratio of
  // discount factors less one, over 90/360. It is computed here directly, as the reference
  // function cannot handle zero time.
  const double forward = (value(curve.discount_factor(kTradeDate)) / value(curve.discount_factor(end)) - 1.0) / accrual;
  // One strike is well in the money and one just out of it, so both arms of the maximum are
  // tested. The second must be worth nothing, within the tolerance of 0.01 on a notional of 1e7.
  for (const double strike : {-0.01, forward + 0.001}) {
    SCOPED_TRACE(strike);
    // The trade date is a year before the evaluation date, so a clock running from it would leave
    // time value on the option and the out-of-the-money case would show it.
    const CapletFloorletTrade today = trade(caplet(Strike::absolute(strike), CapletFloorletType::Caplet, kTradeDate,
                                                   end, kSofr),
                                            1e7, Side::LongReceive, Date(2024, 1, 15));
    const double expected = 1e7 * accrual * value(curve.discount_factor(end)) * std::max(forward - strike, 0.0);
    EXPECT_NEAR(*evaluate(today, {Request::Value}, *context_).price, expected, 1e-9 * 1e7);
  }
  EXPECT_FALSE(Tape::is_recording());
}

// Every rule on both kinds of surface, Black and normal: the caplet struck where its rule
// says, the volatility read at that strike's key (the strike itself, or its offset from the
// forward, F x for Relative(x)) and the vega on the quotes around that key and no others.
TEST(ClosedFormBlackCapletPricerStrikeRules, EachRuleReadsTheKeyItsSurfaceIsQuotedBy) {
  // Four rules over two volatility types and two keyings make sixteen cases, with one market built
  // for each type and keying. At a forward of 0.04, Relative(-0.3) strikes at 0.028 and is read at
  // 0.028 by strike or at -0.012 by offset.
  const Strike rules[] = {Strike::absolute(0.035), Strike::atm(), Strike::relative(0.2), Strike::relative(-0.3)};
  for (const VolatilityType type : {VolatilityType::Normal, VolatilityType::Black}) {
    for (const SmileKeying keying : {SmileKeying::Strike, SmileKeying::ForwardOffset}) {
      const testing::CapletMarket market(type, keying);
      const PricingContext context = market.context();
      for (const Strike& rule : rules) {
        SCOPED_TRACE(std::string(name(type)) + " " + rule.debug_string() + " keyed by " +
                     std::string(keyed_by_text(keying)));
        const CapletFloorletTrade position =
            trade(caplet(rule, CapletFloorletType::Caplet, Date(2026, 4, 15), Date(2026, 7, 15), kSofr));
        const EvaluationResults results = evaluate(position, {Request::Value, Request::Sensitivities}, context);
        // The formula follows the surface's volatility type, and the keying is passed on so that
        // the reference reads the same smile coordinate.
        const double reference = caplet_reference_value(position, context, kSofr,
                                                        type == VolatilityType::Normal ? bachelier : black, keying);
        EXPECT_NEAR(*results.price, reference, 1e-10 * reference);
        std::vector<std::string> moved;
        for (std::size_t i = 0; i < results.sensitivities->values().size(); ++i) {
          const std::string& label = results.sensitivities->instrument_keys()[i];
          // Only volatility quotes are collected: curve quotes move the value through the forward
          // and the discount factor, and say nothing about where the surface was read.
          if (label.starts_with("CapletFloorlet") && results.sensitivities->values()[i] != 0.0) moved.push_back(label);
        }
        const double key = caplet_strike(position.instrument(), context, keying).key;
        // The fixing in April 2026 falls between the 1Y and 2Y expiries counted from January 2025,
        // so those two rows are named outright; moving the caplet's dates means moving these
        // periods too. The labels must also agree in order, since vectors are compared.
        EXPECT_EQ(moved, market.labels_around(Period(1, TimeUnit::Years), Period(2, TimeUnit::Years), key))
            << "key " << key;
      }
    }
  }
}

// A strike that follows the forward moves with every curve quote, and so does its key on a
// surface keyed by strike (a fixed strike's on one keyed by offset): rebuilding the market
// with a quote moved moves them all.
TEST(ClosedFormBlackCapletPricerStrikeRules, SensitivitiesOfStrikesThatFollowTheForwardMatchRebuiltMarkets) {
  // In each case the key moves with the forward, so the curve sensitivities need the smile's slope
  // times that move: one for one for Atm by strike, 0.2 for Relative(0.2) by offset, minus one for
  // Absolute(0.035) by offset and 0.7 for Relative(-0.3) by strike. Treating the key as fixed
  // would pass the price tests and fail here.
  const struct {
    VolatilityType type;
    SmileKeying keying;
    Strike rule;
  } cases[] = {
      {VolatilityType::Black, SmileKeying::Strike, Strike::atm()},
      {VolatilityType::Black, SmileKeying::ForwardOffset, Strike::relative(0.2)},
      {VolatilityType::Black, SmileKeying::ForwardOffset, Strike::absolute(0.035)},
      {VolatilityType::Normal, SmileKeying::Strike, Strike::relative(-0.3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(name(c.type)) + " " + c.rule.debug_string() + " keyed by " +
                 std::string(keyed_by_text(c.keying)));
    const testing::CapletMarket market(c.type, c.keying);
    const CapletFloorletTrade position =
        trade(caplet(c.rule, CapletFloorletType::Floorlet, Date(2026, 7, 15), Date(2026, 10, 15), kSofr));
    const SensitivityMap map = *evaluate(position, {Request::Value, Request::Sensitivities}, market.context()).sensitivities;
    for (std::size_t i = 0; i < map.instrument_keys().size(); ++i) {
      const std::string& label = map.instrument_keys()[i];
      SCOPED_TRACE(label);
      // The position holds the rule and not a number, so each rebuilt market sets its own strike
      // and key from its own forward, which brings their movement into the reference.
      const auto moved = [&](double mid) {
        return *evaluate(position, {Request::Value}, market.with_quote_mid(label, mid).context()).price;
      };
      const double mid = *market.quote_mid(label);
      const double reference =
          (4.0 * central_difference(moved, mid, 5e-6) - central_difference(moved, mid, 1e-5)) / 3.0;
      EXPECT_NEAR(map.values()[i], reference, 1e-6 * std::fabs(reference) + 1e-3);
    }
  }
}

}  // namespace
}  // namespace corvane
