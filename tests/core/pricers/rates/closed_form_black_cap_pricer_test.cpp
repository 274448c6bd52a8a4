#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ad/tape.hpp"
#include "discounting/single_curve_csa_discount_policy.hpp"
#include "indices/rate_index_details.hpp"
#include "instruments/rates/make_cap_floor.hpp"
#include "pricers/rates/black_cap_testing.hpp"
#include "pricers/rates/closed_form_black_cap_pricer.hpp"
#include "pricers/rates/closed_form_black_caplet_pricer.hpp"
#include "rates/ad_curve_element.hpp"
#include "support/example_market_inputs.hpp"
#include "support/expect_cv_error.hpp"
#include "support/finite_difference.hpp"
#include "support/caplet_market.hpp"
#include "support/sofr_indices.hpp"

namespace corvane {
namespace {

constexpr double kNotional = 1e7;

CapFloor cap_floor(CapFloorType type, Strike strike, Date start = Date(2025, 4, 15),
                   Date maturity = Date(2035, 4, 15), const MarketIndex& index = kTermSofr3m) {
  return MakeCapFloor()
      .with_identifier(type == CapFloorType::Cap ? "USD-CAP-10Y" : "USD-FLOOR-10Y")
      .with_notional(kNotional)
      .with_strike(strike)
      .with_start_date(start)
      .with_maturity_date(maturity)
      .with_currency(Currency::USD)
      .with_market_index(index)
      .with_cap_floor_type(type)
      .build();
}

CapFloor cap_floor(CapFloorType type, double strike, Date start = Date(2025, 4, 15), Date maturity = Date(2035, 4, 15),
                   const MarketIndex& index = kTermSofr3m) {
  return cap_floor(type, Strike::absolute(strike), start, maturity, index);
}

CapFloorTrade trade(CapFloor cap, Side side = Side::LongReceive, Date trade_date = kTradeDate) {
  return {std::move(cap), kNotional, trade_date, side};
}

EvaluationResults evaluate(const CapFloorTrade& position, std::vector<Request> requests,
                           const PricingContext& context) {
  Tape::stop_recording();
  return ClosedFormBlackCapPricer(sofr_csa()).evaluate(position, requests, context);
}

// N tau P (F - K) summed over the caplets of `cap`, from the context's curves: what a cap
// less the floor on the same terms is worth under any model.
double discounted_forwards_over_strike(const CapFloor& cap, double strike, const PricingContext& context) {
  const MarketIndex& index = cap.market_index();
  const RateDefinition definition = index.rate_index_details()->rate_definition();
  const ADCurveElement& forward_curve = context.constructed_elements().discount_curve(index)->curve();
  const ADCurveElement& discount_curve = context.constructed_elements().discount_curve(kSofr)->curve();
  double forwards = 0.0;
  for (const CapletFloorlet& c : cap.caplets()) {
    const double accrual = definition.day_counter().year_fraction(c.start_accrual_date(), c.end_accrual_date());
    const double forward = value(forward_curve.forward_rate(c.start_accrual_date(), c.end_accrual_date(),
                                                            definition.compounding(), definition.frequency()));
    forwards += kNotional * accrual * value(discount_curve.discount_factor(c.payment_date())) * (forward - strike);
  }
  return forwards;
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
  EXPECT_EQ(cap.instrument().caplets().size(), 40u);
  EXPECT_NEAR(difference, discounted_forwards_over_strike(cap.instrument(), kStrike, *context_), 1e-9 * kNotional);
}

TEST_F(ClosedFormBlackCapPricerTest, AShortCapOrFloorIsWorthMinusTheLongOne) {
  for (const CapFloorType type : {CapFloorType::Cap, CapFloorType::Floor}) {
    SCOPED_TRACE(name(type));
    const CapFloor instrument = cap_floor(type, 0.04, Date(2025, 4, 15), Date(2028, 4, 17));
    const std::vector<Request> both{Request::Value, Request::Sensitivities};
    expect_negated(evaluate(trade(instrument, Side::PayShort), both, *context_),
                   evaluate(trade(instrument), both, *context_));
  }
}

// Every caplet's clock starts on the evaluation date: a cap traded before it, on it or for
// a later date is the same strip of options today.
TEST_F(ClosedFormBlackCapPricerTest, TheValueDoesNotDependOnTheTradeDate) {
  const CapFloor instrument = cap_floor(CapFloorType::Cap, 0.04, Date(2025, 4, 15), Date(2027, 4, 15));
  const std::vector<Request> both{Request::Value, Request::Sensitivities};
  const EvaluationResults on_the_evaluation_date = evaluate(trade(instrument), both, *context_);
  for (const Date trade_date : {Date(2024, 7, 15), Date(2025, 1, 14), Date(2025, 3, 3)}) {
    SCOPED_TRACE(trade_date.to_string());
    const EvaluationResults results = evaluate(trade(instrument, Side::LongReceive, trade_date), both, *context_);
    EXPECT_NEAR(*results.price, *on_the_evaluation_date.price, 1e-12);
    EXPECT_EQ(results.sensitivities, on_the_evaluation_date.sensitivities);
  }
}

// The cap's value and sensitivities are its caplets' summed, each priced on its own.
void expect_worth_its_caplets(const CapFloorTrade& cap, const PricingContext& context) {
  const EvaluationResults whole = evaluate(cap, {Request::Value, Request::Sensitivities}, context);
  double sum = 0.0;
  std::vector<double> sensitivities(whole.sensitivities->values().size(), 0.0);
  for (const CapletFloorlet& caplet : cap.instrument().caplets()) {
    Tape::stop_recording();
    const EvaluationResults one = ClosedFormBlackCapletPricer(sofr_csa())
                                      .evaluate(CapletFloorletTrade(caplet, kNotional, kTradeDate, Side::LongReceive),
                                                std::vector<Request>{Request::Value, Request::Sensitivities}, context);
    sum += *one.price;
    ASSERT_EQ(one.sensitivities->instrument_keys(), whole.sensitivities->instrument_keys());
    for (std::size_t i = 0; i < sensitivities.size(); ++i) sensitivities[i] += one.sensitivities->values()[i];
  }
  EXPECT_NEAR(*whole.price, sum, 1e-12 * sum);
  for (std::size_t i = 0; i < sensitivities.size(); ++i) {
    SCOPED_TRACE(whole.sensitivities->instrument_keys()[i]);
    EXPECT_NEAR(whole.sensitivities->values()[i], sensitivities[i], 1e-9 * std::fabs(sensitivities[i]) + 1e-9);
  }
}

TEST_F(ClosedFormBlackCapPricerTest, ACapIsWorthItsCapletsPricedOneByOne) {
  expect_worth_its_caplets(trade(cap_floor(CapFloorType::Cap, 0.04)), *context_);
}

// A cap's rule is each caplet's: Atm strikes every caplet at its own forward, Relative(x) at
// F (1 + x), and each reads the surface at its own key, whether the surface is keyed by
// strike or by offset from the forward.
TEST(ClosedFormBlackCapPricerStrikeRules, EachCapletOfACapIsStruckAndReadByTheCapsRule) {
  for (const SmileKeying keying : {SmileKeying::Strike, SmileKeying::ForwardOffset}) {
    const testing::CapletMarket market(VolatilityType::Black, keying);
    const PricingContext context = market.context();
    for (const Strike& rule : {Strike::absolute(0.035), Strike::atm(), Strike::relative(0.1)}) {
      SCOPED_TRACE(rule.debug_string() + " keyed by " + std::string(keyed_by_text(keying)));
      const CapFloorTrade cap =
          trade(cap_floor(CapFloorType::Cap, rule, Date(2025, 4, 15), Date(2028, 4, 17), kSofr));
      for (const CapletFloorlet& caplet : cap.instrument().caplets()) EXPECT_EQ(caplet.strike(), rule);
      expect_worth_its_caplets(cap, context);
    }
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
    EXPECT_NEAR(map.values()[i], reference, 1e-6 * std::fabs(reference) + 1e-3);
  }
}

TEST_F(ClosedFormBlackCapPricerTest, EveryCapletToComeIsValuedSoOneBlacksFormulaRefusesFailsTheCap) {
  const CapFloorTrade zero_strike = trade(cap_floor(CapFloorType::Floor, 0.0));
  expect_cv_error([&] { (void)evaluate(zero_strike, {Request::Sensitivities}, *context_); },
                  CvErrorKind::InvalidValue, "Invalid value error: strike must be positive");
  EXPECT_FALSE(Tape::is_recording());
}

// A cap on TermSOFR3m dealt in July 2024 and valued on 2025-01-15: its first caplet was paid
// on 2024-10-15, its second fixed that day and pays on the evaluation date, its third fixes
// on the evaluation date, and the caplets after it are the options of a cap starting then.
const Date kApril(2025, 4, 15);
constexpr double kOctoberFixing = 0.0452;

CapFloorTrade seasoned_term_cap(Side side = Side::LongReceive) {
  return trade(cap_floor(CapFloorType::Cap, 0.04, Date(2024, 7, 15), Date(2026, 7, 15)), side, Date(2024, 7, 10));
}

double plain_factor(const PricingContext& context, const MarketIndex& index, Date date) {
  return value(context.constructed_elements().discount_curve(index)->curve().discount_factor(date));
}

TEST_F(ClosedFormBlackCapPricerTest, ASeasonedCapIsItsFixedAmountsAndTheCapOfItsCapletsToCome) {
  const DayCounter act360(DayCounter::Actual360);
  const testing::ExampleMarketInputs fixed = inputs_->with_fixing(kTermSofr3m, Date(2024, 10, 15), kOctoberFixing);
  const struct {
    const char* name;
    std::optional<double> today;
  } cases[] = {{"today's fixing not yet published", std::nullopt}, {"today's fixing published", 0.0437}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PricingContext context = c.today ? fixed.with_fixing(kTermSofr3m, kTradeDate, *c.today).context()
                                           : fixed.context();
    // Fixed at 4.52 % and paid on the evaluation date: its amount, undiscounted.
    double expected = kNotional * act360.year_fraction(Date(2024, 10, 15), kTradeDate) *
                      plain_factor(context, kSofr, kTradeDate) * (kOctoberFixing - 0.04);
    // Fixing today: its fixing once published, else the forward, with no time left.
    const ADCurveElement& term = context.constructed_elements().discount_curve(kTermSofr3m)->curve();
    const RateDefinition definition = kTermSofr3m.rate_index_details()->rate_definition();
    const double rate = c.today ? *c.today
                                : value(term.forward_rate(kTradeDate, kApril, definition.compounding(),
                                                          definition.frequency()));
    expected += kNotional * act360.year_fraction(kTradeDate, kApril) * plain_factor(context, kSofr, kApril) *
                std::max(rate - 0.04, 0.0);
    expected += *evaluate(trade(cap_floor(CapFloorType::Cap, 0.04, kApril, Date(2026, 7, 15))), {Request::Value},
                          context)
                     .price;
    const EvaluationResults held = evaluate(seasoned_term_cap(), {Request::Value, Request::Sensitivities}, context);
    EXPECT_NEAR(*held.price, expected, 1e-9 * kNotional);
    expect_negated(evaluate(seasoned_term_cap(Side::PayShort), {Request::Value, Request::Sensitivities}, context),
                   held);
  }
}

TEST_F(ClosedFormBlackCapPricerTest, ASeasonedCapsSensitivitiesMatchRebuiltMarkets) {
  const testing::ExampleMarketInputs fixed = inputs_->with_fixing(kTermSofr3m, Date(2024, 10, 15), kOctoberFixing);
  const EvaluationResults results = evaluate(seasoned_term_cap(), {Request::Value, Request::Sensitivities},
                                             fixed.context());
  const SensitivityMap& map = *results.sensitivities;
  bool some = false;
  for (std::size_t i = 0; i < map.instrument_keys().size(); ++i) {
    const std::string& label = map.instrument_keys()[i];
    SCOPED_TRACE(label);
    const auto moved = [&](double mid) {
      return *evaluate(seasoned_term_cap(), {Request::Value}, fixed.with_quote_mid(label, mid).context()).price;
    };
    const double reference = central_difference(moved, *fixed.quote_mid(label), 1e-5);
    // The floor is the bootstraps' own noise: each stops within 1e-12 of its quotes.
    EXPECT_NEAR(map.values()[i], reference, 1e-6 * std::fabs(reference) + 1e-3);
    some = some || std::fabs(reference) > 1.0;
  }
  EXPECT_TRUE(some);
}

// A caplet fixed before the evaluation date needs its fixing: the message names the caplet,
// its dates and the index, and adding the fixing it asks for is what prices the cap.
TEST_F(ClosedFormBlackCapPricerTest, ACapletFixedWithoutItsFixingNamesItselfUntilTheFixingIsAdded) {
  expect_cv_error([&] { (void)evaluate(seasoned_term_cap(), {Request::Value}, *context_); }, CvErrorKind::NotFound,
                  "Not found error: The caplet of Cap USD-CAP-10Y from 2024-10-15 to 2025-01-15 fixed on 2024-10-15, "
                  "before the evaluation date 2025-01-15, and the fixing store holds no TermSOFR3m fixing for that "
                  "date: add it to the fixing store");
  EXPECT_FALSE(Tape::is_recording());
  const PricingContext fixed = inputs_->with_fixing(kTermSofr3m, Date(2024, 10, 15), kOctoberFixing).context();
  EXPECT_GT(*evaluate(seasoned_term_cap(), {Request::Value}, fixed).price, 0.0);
}

// On SOFR a caplet's rate compounds the overnight fixings of its period. One begun on
// 2025-01-02 has earned the fixings published since; the curve projects the rest.
TEST(ClosedFormBlackCapPricerSeasonedOnSofr, ACapletUnderwayPaysItsCompoundedFixingsAndTheForwardOverTheRest) {
  const testing::CapletMarket market;
  const PricingContext context = market.context();
  const Date start(2025, 1, 2);
  const Date end(2025, 4, 2);
  const CapFloorTrade seasoned =
      trade(cap_floor(CapFloorType::Cap, 0.03, start, Date(2026, 1, 2), kSofr), Side::LongReceive, Date(2024, 12, 30));
  // The growth of the published fixings, each earned to the next one, the last to today.
  const std::map<Date, double>& published = context.fixing_store().fixings(kSofr);
  double growth = 1.0;
  for (auto it = published.lower_bound(start); it != published.end() && it->first < kTradeDate; ++it) {
    const Date next = std::next(it) != published.end() && std::next(it)->first < kTradeDate ? std::next(it)->first
                                                                                              : kTradeDate;
    growth *= 1.0 + it->second * static_cast<double>(next - it->first) / 360.0;
  }
  const double accrual = static_cast<double>(end - start) / 360.0;
  const double rate =
      (growth * plain_factor(context, kSofr, kTradeDate) / plain_factor(context, kSofr, end) - 1.0) / accrual;
  const double expected = kNotional * accrual * plain_factor(context, kSofr, end) * std::max(rate - 0.03, 0.0) +
                          *evaluate(trade(cap_floor(CapFloorType::Cap, 0.03, end, Date(2026, 1, 2), kSofr)),
                                    {Request::Value}, context)
                               .price;
  EXPECT_GT(rate, 0.03);
  const EvaluationResults held = evaluate(seasoned, {Request::Value, Request::Sensitivities}, context);
  EXPECT_NEAR(*held.price, expected, 1e-9 * kNotional);

  // Its sensitivities are those of rebuilding the market with each quote moved: the
  // projected part moves with the curve, the options to come with the surface too.
  const SensitivityMap& map = *held.sensitivities;
  for (std::size_t i = 0; i < map.instrument_keys().size(); ++i) {
    const std::string& label = map.instrument_keys()[i];
    SCOPED_TRACE(label);
    const auto moved = [&](double mid) {
      return *evaluate(seasoned, {Request::Value}, market.with_quote_mid(label, mid).context()).price;
    };
    const double reference = central_difference(moved, *market.quote_mid(label), 1e-5);
    EXPECT_NEAR(map.values()[i], reference, 1e-6 * std::fabs(reference) + 1e-3);
  }
}

TEST(ClosedFormBlackCapPricerSeasonedOnSofr, APeriodBegunBeforeThePublishedFixingsNamesTheFirstMissing) {
  const PricingContext context = testing::CapletMarket().context();
  const CapFloorTrade seasoned = trade(cap_floor(CapFloorType::Cap, 0.03, Date(2024, 7, 15), Date(2026, 1, 15), kSofr),
                                       Side::LongReceive, Date(2024, 7, 10));
  expect_cv_error([&] { (void)evaluate(seasoned, {Request::Value}, context); }, CvErrorKind::NotFound,
                  "Not found error: The caplet of Cap USD-CAP-10Y from 2024-10-15 to 2025-01-15 has accrued SOFR since "
                  "2024-10-15, and the fixing store holds no SOFR fixing for 2024-10-15: add the SOFR fixing of each "
                  "business day from 2024-10-15 to 2025-01-14 to the fixing store");
}

TEST_F(ClosedFormBlackCapPricerTest, NamesTheMissingCurve) {
  const CapFloorTrade cap = trade(cap_floor(CapFloorType::Cap, 0.04));
  const PricingContext sofr_only = testing::ExampleMarketInputs({.curves = {kSofr}, .surfaces = {}}).context();
  expect_cv_error([&] { (void)evaluate(cap, {Request::Value}, sofr_only); }, CvErrorKind::NotFound,
                  "Not found error: Discount curve not found for index TermSOFR3m");
}

// Value alone is made on plain doubles off the tape; it is the recorded value to the bit,
// for caps and floors, either side, on a Black and on a normal surface, and it neither
// records into a tape the caller is recording nor empties it.
TEST(ClosedFormBlackCapPricerValueAlone, IsTheRecordedValueAndLeavesTheCallersTapeAlone) {
  const testing::ExampleMarketInputs black_inputs({.curves = {kSofr, kTermSofr3m}, .surfaces = {kTermSofr3m}});
  const PricingContext black = black_inputs.context();
  const testing::CapletMarket normal_market;
  const PricingContext normal = normal_market.context();
  const struct {
    const char* name;
    const PricingContext& context;
    CapFloor cap;
    Side side;
  } cases[] = {
      {"black cap", black, cap_floor(CapFloorType::Cap, 0.04), Side::LongReceive},
      {"black short floor", black, cap_floor(CapFloorType::Floor, 0.035), Side::PayShort},
      // Struck at each caplet's forward and read there: the strike's and the key's moves
      // leave the recorded value's bits alone.
      {"black atm cap", black, cap_floor(CapFloorType::Cap, Strike::atm()), Side::LongReceive},
      {"normal cap below zero", normal,
       cap_floor(CapFloorType::Cap, -0.0025, Date(2025, 4, 15), Date(2028, 4, 17), kSofr), Side::LongReceive},
      {"normal short floor", normal, cap_floor(CapFloorType::Floor, 0.03, Date(2025, 4, 15), Date(2028, 4, 17), kSofr),
       Side::PayShort},
      // A first caplet fixing today, worth its excess at the forward; one underway on SOFR,
      // its fixings compounded and the rest projected.
      {"black cap fixing today", black, cap_floor(CapFloorType::Cap, 0.04, kTradeDate, Date(2027, 1, 15)),
       Side::LongReceive},
      {"normal cap begun on 2 January", normal,
       cap_floor(CapFloorType::Cap, 0.03, Date(2025, 1, 2), Date(2026, 1, 2), kSofr), Side::PayShort},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CapFloorTrade position = trade(c.cap, c.side);
    const double recorded = *evaluate(position, {Request::Value, Request::Sensitivities}, c.context).price;

    const std::vector<Request> value{Request::Value};
    Tape::start_recording();
    const std::size_t tape_length = Tape::size();
    const EvaluationResults alone = ClosedFormBlackCapPricer(sofr_csa()).evaluate(position, value, c.context);
    EXPECT_EQ(Tape::size(), tape_length);
    EXPECT_TRUE(Tape::is_recording());
    Tape::stop_recording();

    ASSERT_TRUE(alone.price);
    EXPECT_EQ(*alone.price, recorded);  // bit for bit, not near
    EXPECT_FALSE(alone.sensitivities);
  }
}

// The plain formula makes the recorded one's checks: a zero strike under Black fails
// either way with the same text.
TEST_F(ClosedFormBlackCapPricerTest, ValueAloneFailsAsTheRecordedValueDoes) {
  const CapFloorTrade zero_strike = trade(cap_floor(CapFloorType::Floor, 0.0));
  for (const std::vector<Request>& requests : {std::vector<Request>{Request::Value},
                                               std::vector<Request>{Request::Value, Request::Sensitivities}}) {
    SCOPED_TRACE(requests.size());
    expect_cv_error([&] { (void)evaluate(zero_strike, requests, *context_); }, CvErrorKind::InvalidValue,
                    "Invalid value error: strike must be positive");
    EXPECT_FALSE(Tape::is_recording());
  }
}

// On a surface quoted in normal volatilities every caplet is valued with Bachelier's
// formula, which takes strikes at and below zero; parity and the side hold as under Black.
TEST(ClosedFormBlackCapPricerNormalSurface, CapMinusFloorIsTheDiscountedForwardsAndShortIsMinusLong) {
  const testing::CapletMarket market;
  const PricingContext context = market.context();
  const std::vector<Request> both{Request::Value, Request::Sensitivities};
  for (const double strike : {0.035, 0.0, -0.0025}) {
    SCOPED_TRACE(strike);
    const CapFloor cap = cap_floor(CapFloorType::Cap, strike, Date(2025, 4, 15), Date(2028, 4, 17), kSofr);
    const CapFloor floor = cap_floor(CapFloorType::Floor, strike, Date(2025, 4, 15), Date(2028, 4, 17), kSofr);
    const EvaluationResults cap_value = evaluate(trade(cap), both, context);
    const EvaluationResults floor_value = evaluate(trade(floor), both, context);
    EXPECT_GT(*floor_value.price, 0.0);
    EXPECT_NEAR(*cap_value.price - *floor_value.price, discounted_forwards_over_strike(cap, strike, context),
                1e-9 * kNotional);
    expect_negated(evaluate(trade(cap, Side::PayShort), both, context), cap_value);
    expect_negated(evaluate(trade(floor, Side::PayShort), both, context), floor_value);
  }
}

}  // namespace
}  // namespace corvane
