/*
 * Checks the FX option pricer against a valuation the test works out itself on a closed-form
 * market: forward from spot and two discount factors, volatility read from the surface, then the
 * Black formula. The tests cover how each strike rule picks its strike and surface key, options on
 * the inverse of the stored pair, and relations that hold without a model, such as call less put.
 * Sensitivities are compared with repricing after an input has moved. The last test fixes the
 * errors, and checks that a failed valuation leaves no tape recording.
 */
#include "pricers/fx/fx_european_option_pricer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "instruments/fx/make_fx_european_option.hpp"
#include "instruments/fx/make_fx_forward.hpp"
#include "pricers/fx/fx_forward_pricer.hpp"
#include "pricers/fx/fx_market.hpp"
#include "support/expect_cv_error.hpp"

namespace corvane {
// A named namespace: test units compile eight to a unit, and helper names repeat.
namespace fx_european_option_pricer_test {

using testing::fx_market;
using testing::kEurCollateral;
using testing::kSofrIndex;
using testing::kToday;
using testing::usd_csa;

// Lies before the evaluation date, so trades built with it are already running when they are
// valued; time must be counted from the evaluation date.
const Date kTradeDate(2024, 12, 27);
// Falls between the six-month and one-year expiries of the surface, so a volatility here is
// interpolated in time and involves nodes of both.
const Date kExpiry(2025, 10, 2);
constexpr double kNotional = 1e6;

// The defaults describe a long EURUSD option. Swapping base and quote also swaps the pair, which
// gives an option on the inverse of the stored pair.
FxEuropeanOptionTrade option(Strike strike, OptionType type, Side side = Side::LongReceive,
                             Currency base = Currency::EUR, Currency quote = Currency::USD, Date expiry = kExpiry) {
  return {MakeFxEuropeanOption()
              .with_identifier("EURUSD-OPT")
              .with_expiry_date(expiry)
              .with_strike(strike)
              .with_option_type(type)
              .with_base_currency(base)
              .with_quote_currency(quote)
              .with_fx_pair(FxPair(base, quote))
              .build(),
          kNotional, kTradeDate, side};
}

// The policy is taken by value and moved into the pricer, so every call uses up one; passing null
// is how the error test asks for a pricer without a policy.
EvaluationResults evaluate(const FxEuropeanOptionTrade& trade, std::vector<Request> requests,
                           const PricingContext& context, std::unique_ptr<DiscountPolicy> policy = usd_csa()) {
  return FxEuropeanOptionPricer(std::move(policy)).evaluate(trade, requests, context);
}

// The test's own valuation: Black on F = S D_EUR / D_USD with the surface read at `key`.
double expected_value(const testing::ClosedFormMarket& market, double strike, double key, bool call) {
  const double d_base = testing::discount_factor(market, kEurCollateral, kExpiry);
  const double d_quote = testing::discount_factor(market, kSofrIndex, kExpiry);
  // Holding EUR earns the EUR curve and holding USD the USD curve, hence the ratio: a base
  // discount factor of 0.99 against 0.97 for the quote lifts 1.0305 to about 1.0517.
  const double forward = 1.0305 * d_base / d_quote;
  const double volatility = testing::surface_of(testing::eur_usd_surface())->volatility_from_date(kExpiry, key).value();
  const double time = DayCounter(DayCounter::Actual360).year_fraction(kToday, kExpiry);
  // The Black price is per unit of base currency, paid at expiry in the quote currency, hence the
  // quote discount factor and the notional.
  return kNotional * d_quote * testing::black_price(forward, strike, volatility, time, call);
}

// The same forward as in the valuation above, given on its own so that a test can turn an
// at-the-money or relative strike into a number.
double forward_rate(const testing::ClosedFormMarket& market) {
  return 1.0305 * testing::discount_factor(market, kEurCollateral, kExpiry) /
         testing::discount_factor(market, kSofrIndex, kExpiry);
}

TEST(FxEuropeanOptionPricer, ValueMatchesBlackOnTheForwardWithTheSurfaceVolatility) {
  const auto market = fx_market();
  const double forward = forward_rate(market);
  // Each row pairs a strike rule with the plain number it should come to, so that the rule goes to
  // the pricer and the number to the reference formula.
  const struct {
    const char* name;
    Strike strike;
    double black_strike;
    OptionType type;
  } cases[] = {
      {"absolute call", Strike::absolute(1.07), 1.07, OptionType::Call},
      {"absolute put", Strike::absolute(1.02), 1.02, OptionType::Put},
      {"atm call", Strike::atm(), forward, OptionType::Call},
      {"relative put", Strike::relative(-0.03), forward - 0.03, OptionType::Put},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const double value = *evaluate(option(c.strike, c.type), {Request::Value}, market.context()).price;
    // The number serves as strike and as key, since this market's surface is keyed by strike. The
    // tolerance is absolute, on a value scaled by a million notional.
    EXPECT_NEAR(value, expected_value(market, c.black_strike, c.black_strike, c.type == OptionType::Call), 1e-7);
  }
}

// Every rule on both kinds of surface, for the pair as stored and for its inverse: the price
// struck where the rule says (Relative(x) at F + x), the volatility read at that strike's
// key (1/K for the inverse pair, and an offset from the forward 1/F there), the vega on
// the nodes around that key, and every sensitivity what repricing with the input moved
// gives, the strike and the key moving with the forward.
TEST(FxEuropeanOptionPricer, EachStrikeRuleReadsTheKeyItsSurfaceIsQuotedBy) {
  const double d_usd_expiry = testing::discount_factor(fx_market(), kSofrIndex, kExpiry);
  const double d_eur_expiry = testing::discount_factor(fx_market(), kEurCollateral, kExpiry);
  const double time = DayCounter(DayCounter::Actual360).year_fraction(kToday, kExpiry);
  const struct {
    bool inverted;
    Strike rule;
  } cases[] = {
      {false, Strike::absolute(1.07)}, {false, Strike::atm()}, {false, Strike::relative(-0.03)},
      {true, Strike::absolute(0.95)},  {true, Strike::atm()},  {true, Strike::relative(0.02)},
  };
  // Two keyings times six rules. The market is built once for each keying, and the inner cases
  // only change the trade.
  for (const SmileKeying keying : {SmileKeying::Strike, SmileKeying::ForwardOffset}) {
    const auto market = fx_market(keying);
    const testing::SurfaceInputs& surface = market.surfaces.front();
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.inverted ? "USDEUR " : "EURUSD ") + c.rule.debug_string() + " keyed by " +
                   std::string(keyed_by_text(keying)));
      // The option's own direction: EURUSD valued in USD, USDEUR in EUR converted at the spot.
      const double spot = c.inverted ? 1.0 / 1.0305 : 1.0305;
      // For the inverse pair the USD becomes the base currency, so the two discount factors change
      // places along with the inverted spot.
      const double d_base = c.inverted ? d_usd_expiry : d_eur_expiry;
      const double d_quote = c.inverted ? d_eur_expiry : d_usd_expiry;
      const double forward = spot * d_base / d_quote;
      // Resolved in the option's own direction: for USDEUR a relative strike of 0.02 is added to
      // the USDEUR forward, before anything is inverted for the surface.
      const double strike = c.rule.kind() == StrikeKind::Absolute ? c.rule.value()
                            : c.rule.kind() == StrikeKind::Atm    ? forward
                                                                  : forward + c.rule.value();
      // On the surface as stored: the strike 1/K on the forward 1/F for the inverse pair.
      const double stored_strike = c.inverted ? 1.0 / strike : strike;
      const double stored_forward = c.inverted ? 1.0 / forward : forward;
      // A surface keyed by strike needs nothing more; only the offset keying replaces this value
      // below.
      double key = stored_strike;
      if (keying == SmileKeying::ForwardOffset) {
        // At the money the offset is zero by definition, and a relative rule on the stored pair is
        // itself the offset, which avoids the rounding in adding the forward and taking it off
        // again. For the inverse pair the offset must be worked out: with a forward of 0.97 and a
        // rule of 0.02, 1/0.99 less 1/0.97 is about -0.0208, not -0.02.
        key = c.rule.kind() == StrikeKind::Atm                         ? 0.0
              : c.rule.kind() == StrikeKind::Relative && !c.inverted ? c.rule.value()
                                                                       : stored_strike - stored_forward;
      }
      const double volatility = testing::surface_of(surface)->volatility_from_date(kExpiry, key).value();
      // The inverse option's formula gives EUR, so its value is multiplied by the spot to reach
      // USD; the stored pair is in USD already.
      const double expected = kNotional * d_quote * testing::black_price(forward, strike, volatility, time, true) *
                              (c.inverted ? 1.0305 : 1.0);
      const auto trade = c.inverted
                             ? option(c.rule, OptionType::Call, Side::LongReceive, Currency::USD, Currency::EUR)
                             : option(c.rule, OptionType::Call);
      const EvaluationResults results = evaluate(trade, {Request::Value, Request::Sensitivities}, market.context());
      EXPECT_NEAR(*results.price, expected, 1e-9 * expected);
      std::vector<std::string> moved;
      // Collects the surface nodes that carry vega. The spot label EUR/USD has a slash and so does
      // not match the prefix, and nodes with exactly zero sensitivity are dropped.
      for (std::size_t i = 0; i < results.sensitivities->values().size(); ++i) {
        const std::string& label = results.sensitivities->instrument_keys()[i];
        if (label.starts_with("EURUSD") && results.sensitivities->values()[i] != 0.0) moved.push_back(label);
      }
      std::vector<std::string> around =
          surface.labels_around(Period(6, TimeUnit::Months), Period(1, TimeUnit::Years), key);
      // Only this list is sorted; the comparison therefore relies on the sensitivity map giving
      // its labels in ascending order.
      std::sort(around.begin(), around.end());
      // Compares the whole lists, so a node too many fails just as a missing one does. This pins
      // down the key that was read, even where neighbouring volatilities would give similar
      // prices.
      EXPECT_EQ(moved, around) << "strike " << strike << ", key " << key;
      // The trade is repriced from its rule and not from the resolved strike, so the differences
      // include the movement of strike and key with the forward.
      testing::expect_sensitivities_match_repricing(*results.sensitivities, market, [&](const PricingContext& ctx) {
        return *evaluate(trade, {Request::Value}, ctx).price;
      });
    }
  }
}

TEST(FxEuropeanOptionPricer, ShortPositionIsTheNegatedLongOne) {
  const PricingContext context = fx_market().context();
  const auto long_results =
      evaluate(option(Strike::absolute(1.05), OptionType::Call), {Request::Value, Request::Sensitivities}, context);
  const auto short_results = evaluate(option(Strike::absolute(1.05), OptionType::Call, Side::PayShort),
                                      {Request::Value, Request::Sensitivities}, context);
  // Exact equality holds because changing a sign rounds nothing; a difference would mean that the
  // two sides take different arithmetic.
  EXPECT_EQ(*short_results.price, -*long_results.price);
  for (std::size_t i = 0; i < long_results.sensitivities->values().size(); ++i) {
    EXPECT_EQ(short_results.sensitivities->values()[i], -long_results.sensitivities->values()[i]);
  }
}

TEST(FxEuropeanOptionPricer, ValueAndSensitivitiesDoNotDependOnTheTradeDate) {
  const PricingContext context = fx_market().context();
  const auto trade = option(Strike::absolute(1.05), OptionType::Call);
  const std::vector<Request> requests = {Request::Value, Request::Sensitivities};
  // Reuses the same instrument and changes only the trade date, so any difference in the results
  // must come from that date.
  const auto traded_on = [&](Date trade_date) {
    return evaluate(FxEuropeanOptionTrade(trade.instrument(), kNotional, trade_date, Side::LongReceive), requests,
                    context);
  };
  const EvaluationResults today = traded_on(kToday);
  for (const Date trade_date : {Date(2025, 1, 1), kTradeDate, Date(2024, 7, 15), Date(2021, 3, 31)}) {
    SCOPED_TRACE(trade_date.to_string());
    const EvaluationResults earlier = traded_on(trade_date);
    EXPECT_NEAR(*earlier.price, *today.price, 1e-12 * std::fabs(*today.price));
    // The labels must agree before the values are compared by position, or unrelated sensitivities
    // would be set against each other.
    ASSERT_EQ(earlier.sensitivities->instrument_keys(), today.sensitivities->instrument_keys());
    for (std::size_t i = 0; i < today.sensitivities->values().size(); ++i) {
      // The tolerance scales with the value itself, so a sensitivity of zero has to be zero for
      // the earlier trade date too.
      EXPECT_NEAR(earlier.sensitivities->values()[i], today.sensitivities->values()[i],
                  1e-12 * std::fabs(today.sensitivities->values()[i]));
    }
  }
}

TEST(FxEuropeanOptionPricer, OptionOnTheInversePairReadsTheSurfaceAtTheInverseStrike) {
  // USDEUR has no surface of its own: the EURUSD surface serves it at 1/K. Its value, in
  // EUR, is converted into the collateral currency at the spot.
  const auto market = fx_market();
  // The surface is read at 1/0.95, about 1.0526, while the Black formula below still takes 0.95 as
  // its strike.
  const double strike = 0.95;
  const double d_usd = testing::discount_factor(market, kSofrIndex, kExpiry);
  const double d_eur = testing::discount_factor(market, kEurCollateral, kExpiry);
  // Here USD is the base currency, so the USD discount factor is on top, the reverse of the EURUSD
  // forward.
  const double forward = (1.0 / 1.0305) * d_usd / d_eur;
  const double volatility =
      testing::surface_of(testing::eur_usd_surface())->volatility_from_date(kExpiry, 1.0 / strike).value();
  const double time = DayCounter(DayCounter::Actual360).year_fraction(kToday, kExpiry);
  const auto trade = option(Strike::absolute(strike), OptionType::Call, Side::LongReceive, Currency::USD, Currency::EUR);
  const EvaluationResults results = evaluate(trade, {Request::Value, Request::Sensitivities}, market.context());
  EXPECT_NEAR(*results.price,
              kNotional * d_eur * testing::black_price(forward, strike, volatility, time, true) * 1.0305, 1e-7);
  // The conversion at the spot depends on the FX rate as well as the forward does, so the spot
  // sensitivity checked here has to contain both effects.
  testing::expect_sensitivities_match_repricing(*results.sensitivities, market, [&](const PricingContext& c) {
    return *evaluate(trade, {Request::Value}, c).price;
  });
}

TEST(FxEuropeanOptionPricer, AnOptionQuotedInAnotherCurrencyIsWorthItsMirrorImageInTheCollateralCurrency) {
  // A call on 1 million USD struck at 0.95 EUR is a put on 950,000 EUR struck at 1/0.95 USD:
  // one contract, worth the same in USD whichever way it is written.
  const auto market = fx_market();
  const PricingContext context = market.context();
  const std::vector<Request> requests = {Request::Value, Request::Sensitivities};
  const auto call = option(Strike::absolute(0.95), OptionType::Call, Side::LongReceive, Currency::USD, Currency::EUR);
  // Only the instrument is taken from the helper's trade; the notional must be restated as 950,000
  // EUR. On exercise, either contract then receives 1,000,000 USD and pays 950,000 EUR.
  const FxEuropeanOptionTrade put(option(Strike::absolute(1.0 / 0.95), OptionType::Put).instrument(),
                                  0.95 * kNotional, kTradeDate, Side::LongReceive);
  const EvaluationResults usd_eur = evaluate(call, requests, context);
  const EvaluationResults eur_usd = evaluate(put, requests, context);
  EXPECT_NEAR(*usd_eur.price, *eur_usd.price, 1e-10 * std::fabs(*eur_usd.price));

  const SensitivityMap& risk = *usd_eur.sensitivities;
  const auto& keys = risk.instrument_keys();
  // Both ways of writing the contract must report against the same inputs in the same order, which
  // also lets the loop below compare by position.
  ASSERT_EQ(keys, eur_usd.sensitivities->instrument_keys());
  // The inverse option's spot risk must be stated against the rate the market holds, EUR/USD, and
  // not against an inverted label of its own.
  EXPECT_EQ(std::find(keys.begin(), keys.end(), "USD/EUR"), keys.end());
  // The largest sensitivity sets the scale for all of them. The two routes round differently, so
  // an entry that is tiny beside the others can agree only to that scale and not to its own size.
  double largest = 0.0;
  for (const double sensitivity : risk.values()) largest = std::max(largest, std::fabs(sensitivity));
  for (std::size_t i = 0; i < keys.size(); ++i) {
    SCOPED_TRACE(keys[i]);
    EXPECT_NEAR(risk.values()[i], eur_usd.sensitivities->values()[i], 1e-10 * largest);
  }
  // Agreement between the two forms would not reveal an error they share, so the call's risk is
  // also compared with repricing.
  const double gap = testing::worst_repricing_gap(
      risk, market, [&](const PricingContext& c) { return *evaluate(call, {Request::Value}, c).price; });
  EXPECT_LT(gap, 1e-8);
}

TEST(FxEuropeanOptionPricer, CallLessPutIsTheForwardStruckAtTheSameRate) {
  const PricingContext context = fx_market().context();
  // At expiry the call pays the excess over the strike and the put the shortfall, so the
  // difference is spot less strike wherever the spot ends. Both options read the same volatility
  // and its effect cancels.
  const double strike = 1.06;
  const double call = *evaluate(option(Strike::absolute(strike), OptionType::Call), {Request::Value}, context).price;
  const double put = *evaluate(option(Strike::absolute(strike), OptionType::Put), {Request::Value}, context).price;
  // Delivery date and forward price must be the options' expiry and strike; otherwise the forward
  // would be discounted over another period or settle at another rate.
  const FxForwardTrade forward({MakeFxForward()
                                    .with_identifier("EURUSD-FWD")
                                    .with_delivery_date(kExpiry)
                                    .with_base_currency(Currency::EUR)
                                    .with_quote_currency(Currency::USD)
                                    .with_forward_price(strike)
                                    .build()},
                               kNotional, kTradeDate, Side::LongReceive);
  const double forward_value =
      *FxForwardPricer(usd_csa()).evaluate(forward, std::vector<Request>{Request::Value}, context).price;
  EXPECT_NEAR(call - put, forward_value, 1e-7);
}

TEST(FxEuropeanOptionPricer, SensitivitiesMatchRepricingWithEachInputMoved) {
  const auto market = fx_market();
  const auto trade = option(Strike::absolute(1.04), OptionType::Put);
  const EvaluationResults results = evaluate(trade, {Request::Sensitivities}, market.context());
  const auto& keys = results.sensitivities->instrument_keys();
  // Both curves, the surface and the spot.
  for (const char* label : {"SOFR 12M", "EURCOLL 12M", "EUR/USD"}) {
    EXPECT_NE(std::find(keys.begin(), keys.end(), label), keys.end()) << label;
  }
  testing::expect_sensitivities_match_repricing(*results.sensitivities, market, [&](const PricingContext& c) {
    return *evaluate(trade, {Request::Value}, c).price;
  });
}

// Discounts every currency on SOFR, so both currencies of a pair name one curve.
class OneCurvePolicy final : public DiscountPolicy {
 public:
  std::vector<MarketIndex> discount_indices() const override { return {kSofrIndex}; }

 private:
  // The argument is ignored, so base and quote currency get the same index. Their discount factors
  // then cancel in the forward, which equals the spot, and the curve acts on the value only
  // through discounting the payoff.
  std::variant<MarketIndex, CvError> index_for(const Discountable&) const override { return kSofrIndex; }
};

TEST(FxEuropeanOptionPricer, CurrenciesOnOneCurveListItOnce) {
  // Counted twice, every sensitivity of the shared curve would be doubled.
  const auto market = fx_market();
  const auto trade = option(Strike::absolute(1.03), OptionType::Call);
  // The policy is moved into the pricer, so the repricing function below makes a new one each
  // time; it must be of the same kind, or the differences would belong to another valuation.
  const EvaluationResults results = evaluate(trade, {Request::Value, Request::Sensitivities}, market.context(),
                                             std::make_unique<OneCurvePolicy>());
  testing::expect_sensitivities_match_repricing(*results.sensitivities, market, [&](const PricingContext& c) {
    return *evaluate(trade, {Request::Value}, c, std::make_unique<OneCurvePolicy>()).price;
  });
}

TEST(FxEuropeanOptionPricer, FailuresNameWhatIsMissingOrWrong) {
  auto no_curve = fx_market();
  // The last curve in the list is the EUR collateral curve, as the expected error shows, so the
  // SOFR curve is still there and only one of the two lookups can fail.
  no_curve.curves.pop_back();
  auto no_surface = fx_market();
  no_surface.surfaces.clear();
  auto no_rate = fx_market();
  no_rate.fx_rates.clear();
  auto normal_surface = fx_market();
  // Only the declared type of volatility changes, while the quotes stay as they were, so the
  // refusal must come from checking the type and not from a strange number.
  normal_surface.surfaces.front().type = VolatilityType::Normal;
  const auto call = option(Strike::absolute(1.05), OptionType::Call);
  // Leaves everything but the expiry as in the plain call, so these rows fail on time to expiry
  // alone: zero on the evaluation date, negative before it.
  const auto expiring = [](Date expiry) {
    return option(Strike::absolute(1.05), OptionType::Call, Side::LongReceive, Currency::EUR, Currency::USD, expiry);
  };
  const auto on_inverse_pair =
      option(Strike::absolute(0.95), OptionType::Put, Side::LongReceive, Currency::USD, Currency::EUR);
  // An empty text means that only the type of the exception is checked. The strike row uses an
  // offset of -2.0 from a forward not far from 1.03, which resolves to a strike of roughly -0.97.
  // The row for the inverse pair expects the name of the stored surface, EURUSD, not of the
  // option's own pair.
  const struct {
    const char* name;
    FxEuropeanOptionTrade trade;
    testing::ClosedFormMarket market;
    bool policy;
    CvErrorKind kind;
    const char* text;
  } cases[] = {
      {"no policy", call, fx_market(), false, CvErrorKind::InvalidValue,
       "Invalid value error: Missing market-data request for FX option"},
      {"missing curve", call, no_curve, true, CvErrorKind::NotFound,
       "Not found error: Discount curve not found for index COLL:EUR/USD"},
      {"missing surface", call, no_surface, true, CvErrorKind::NotFound,
       "Not found error: Volatility surface not found for index FX:EURUSD"},
      {"no FX path", call, no_rate, true, CvErrorKind::NotFound, ""},
      {"expiry on the evaluation date", expiring(kToday), fx_market(), true, CvErrorKind::InvalidValue,
       "Invalid value error: time to expiry must be positive"},
      {"expiry after the trade date but before the evaluation date", expiring(Date(2024, 12, 31)), fx_market(), true,
       CvErrorKind::InvalidValue, "Invalid value error: time to expiry must be positive"},
      {"surface quoted in normal volatilities", call, normal_surface, true, CvErrorKind::InvalidValue,
       "Invalid value error: Volatility surface for index FX:EURUSD is quoted as Normal volatilities; FX options are "
       "valued with Black volatilities"},
      {"inverse pair's surface quoted in normal volatilities", on_inverse_pair, normal_surface, true,
       CvErrorKind::InvalidValue,
       "Invalid value error: Volatility surface for index FX:EURUSD is quoted as Normal volatilities; FX options are "
       "valued with Black volatilities"},
      {"strike below zero", option(Strike::relative(-2.0), OptionType::Put), fx_market(), true,
       CvErrorKind::InvalidValue, "Invalid value error: strike must be positive"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The context is built inside the run, so an error counts whether it is thrown while the
    // market is set up or during the valuation.
    const auto run = [&] {
      (void)evaluate(c.trade, {Request::Value}, c.market.context(), c.policy ? usd_csa() : nullptr);
    };
    if (std::string(c.text).empty()) {
      EXPECT_THROW(run(), CvError);
    } else {
      expect_cv_error(run, c.kind, c.text);
    }
    // Checked after every case, because a recording left open by an exception would carry over
    // into whatever is valued next on this thread.
    EXPECT_FALSE(Tape::is_recording());
  }
}

}  // namespace fx_european_option_pricer_test
}  // namespace corvane
