// What the callable-bond engine tests share: the example SOFR curve rebuilt from its quotes
// (so that a test can move one quote and bootstrap again), a Hull-White model, a 4 %
// semiannual bond callable at a fixed price on every coupon date from a given year, and the
// fixture of an engine's suite over that market.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "context/pricing_context.hpp"
#include "discounting/fixed_income_discount_policy.hpp"
#include "instruments/fixedincome/make_stepped_coupon_bond.hpp"
#include "pricers/fixedincome/bond_analytics.hpp"
#include "pricers/fixedincome/bond_cashflows.hpp"
#include "quotes/quote_store_records.hpp"
#include "rates/curve_configuration.hpp"
#include "support/example_files.hpp"
#include "support/finite_difference.hpp"
#include "support/sofr_indices.hpp"
#include "utils/record_reader.hpp"
#include "volatility/volatility_cube_configuration.hpp"

namespace corvane::callable_bond_testing {

using testing::example_file;

inline const Date kMarketDate(2025, 1, 15);
inline const RateDefinition kThirty360Semiannual(DayCounter::Thirty360, Compounding::Simple, Frequency::Semiannual);

inline ModelConfiguration hull_white(double alpha, double sigma) {
  return ModelConfiguration::HullWhite{alpha, GaussianParameterSource::fixed({sigma})};
}

// The example SOFR curve (Actual360) with one SteppedCouponBond configuration.
struct SofrMarket {
  QuoteStoreRecords quotes = read_json_text<QuoteStoreRecords>(example_file("market/quotes_usd.json"));
  std::vector<CurveConfiguration> curves;
  std::vector<PricerConfiguration> configurations;
  std::vector<VolatilityCubeConfiguration> cubes;

  explicit SofrMarket(PricerConfiguration configuration) : configurations{std::move(configuration)} {
    for (CurveConfiguration& curve :
         read_json_text<std::vector<CurveConfiguration>>(example_file("config/curves.json"))) {
      if (curve.market_index == kSofr) curves.push_back(std::move(curve));
    }
  }
  // With the example swaption cube and its quotes, for a calibrated model.
  SofrMarket with_volatility_cube() const {
    SofrMarket moved = *this;
    for (QuoteRecord& quote : read_json_text<QuoteStoreRecords>(example_file("market/quotes_vol.json")).quotes) {
      moved.quotes.quotes.push_back(std::move(quote));
    }
    moved.cubes = read_json_text<std::vector<VolatilityCubeConfiguration>>(example_file("config/volatility_cubes.json"));
    return moved;
  }
  SofrMarket with(PricerConfiguration configuration) const {
    SofrMarket moved = *this;
    moved.configurations = {std::move(configuration)};
    return moved;
  }
  PricingContext context() const {
    PricingContext context = PricingContext()
                                 .with_quote_store(QuoteStore::from_records(quotes))
                                 .with_curve_configurations(curves)
                                 .with_volatility_cube_configurations(cubes)
                                 .with_pricer_configurations(configurations);
    context.initialize();
    return context;
  }
};

// The suite of one engine over the shared market, configured by `Suite::configuration`
// with Hull-White at alpha 0.03 and sigma 0.01 and the default grids: the market and its
// context are built once for all the suite's tests.
template <class Suite>
class CallableBondEngineTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    market_ = new SofrMarket(Suite::configuration(hull_white(0.03, 0.01)));
    context_ = new PricingContext(market_->context());
  }
  static void TearDownTestSuite() {
    delete context_;
    delete market_;
  }
  static inline SofrMarket* market_ = nullptr;
  static inline PricingContext* context_ = nullptr;
};

inline CashflowType<Dual> fixed_rate(double rate) {
  const Date placeholder(1970, 1, 1);
  return fixed_cashflow<Dual>(InterestRate<Dual>(Dual::constant(rate), kThirty360Semiannual), placeholder,
                              placeholder, placeholder, 1.0);
}

// `years` of 4 % semiannual on a million, callable at `strike` on every coupon date from
// `first_call_year` (no calls when `strike` is absent).
inline SteppedCouponBond callable_bond(std::optional<double> strike, int first_call_year = 3, int years = 10) {
  std::vector<CallScheduleEntry> calls;
  if (strike) {
    for (int half = 2 * first_call_year; half < 2 * years; ++half) {
      calls.push_back({Date(2025 + half / 2, half % 2 == 0 ? 1 : 7, 15), std::nullopt, *strike});
    }
  }
  return MakeSteppedCouponBond()
      .with_identifier("CALL-2035")
      .with_notional(1e6)
      .with_start_date(kMarketDate)
      .with_maturity_date(Date(2025 + years, 1, 15))
      .with_payment_frequency(Frequency::Semiannual)
      .with_currency(Currency::USD)
      .with_coupons({fixed_rate(0.04)})
      .with_notional_percentages({1.0})
      .with_call_schedule(std::move(calls))
      .build();
}

inline SteppedCouponBondTrade trade_of(SteppedCouponBond bond, BondPricingAnchor anchor, Side side = Side::LongReceive,
                                       std::optional<Date> settlement = std::nullopt) {
  return {std::move(bond), anchor, 1e6, kMarketDate, settlement, side, std::nullopt};
}

inline std::unique_ptr<DiscountPolicy> sofr_bond_policy() {
  return std::make_unique<FixedIncomeDiscountPolicy>(
      FixedIncomeDiscountPolicy(false).with_risk_free_index(Currency::USD, kSofr));
}

// At an OAS, or a Z-spread for a bond without calls.
inline BondPricingAnchor at_spread(const SteppedCouponBond& bond, double spread) {
  return bond.call_schedule().empty() ? BondPricingAnchor::z_spread(spread) : BondPricingAnchor::oas(spread);
}

// The bond's value under `Engine` (one of the callable-bond engines on the SOFR policy).
template <class Engine>
double value_at_spread(const SteppedCouponBond& bond, double spread, const PricingContext& context) {
  const std::vector<Request> requests{Request::Value};
  return *evaluate_bond(Engine(sofr_bond_policy()), trade_of(bond, at_spread(bond, spread)), requests, context).price;
}

// The bond's remaining flows discounted on the curve at their own dates.
inline double straight_value(const SteppedCouponBond& bond, const PricingContext& context) {
  const auto& curve = context.constructed_elements().discount_curve(kSofr)->curve();
  double total = 0.0;
  for (const auto& flow : remaining_cashflows(bond.leg(), kMarketDate)) {
    total += flow.amount.value() * curve.discount_factor(flow.payment_date).value();
  }
  return total;
}

// A Value request alone is answered in plain numbers, off the tape: the same bits as the
// value of the AD valuation that Sensitivities needs, from an OAS and from a price, held
// long and short.
template <class Engine>
void expect_value_alone_is_the_ad_value(const SteppedCouponBond& bond, const PricingContext& context) {
  const Engine engine(sofr_bond_policy());
  const std::vector<Request> alone{Request::Value};
  const std::vector<Request> with_sensitivities{Request::Value, Request::Sensitivities};
  for (const BondPricingAnchor& anchor : {BondPricingAnchor::oas(0.002), BondPricingAnchor::clean_price(97.5)}) {
    for (const Side side : {Side::LongReceive, Side::PayShort}) {
      SCOPED_TRACE(anchor.kind() == BondPricingAnchorKind::OAS ? "from an OAS" : "from a price");
      SCOPED_TRACE(side == Side::PayShort ? "short" : "long");
      const EvaluationResults plain = evaluate_bond(engine, trade_of(bond, anchor, side), alone, context);
      const EvaluationResults recorded =
          evaluate_bond(engine, trade_of(bond, anchor, side), with_sensitivities, context);
      EXPECT_EQ(*plain.price, *recorded.price);
    }
  }
}

// Each of `Engine`'s sensitivities at `oas` against a central difference: a curve
// quote's by bootstrapping again with the quote moved, the OAS held fixed; the OAS's own
// (relative step `oas_step`) by moving the OAS. The same bond held short negates them all.
template <class Engine>
void expect_sensitivities_match_repricing(const SteppedCouponBond& bond, double oas, const SofrMarket& market,
                                          const PricingContext& context, double oas_step) {
  const std::vector<Request> requests{Request::Value, Request::Sensitivities};
  const Engine engine(sofr_bond_policy());
  const EvaluationResults results = evaluate_bond(engine, trade_of(bond, BondPricingAnchor::oas(oas)), requests, context);
  const EvaluationResults short_results =
      evaluate_bond(engine, trade_of(bond, BondPricingAnchor::oas(oas), Side::PayShort), requests, context);
  EXPECT_EQ(*short_results.price, -*results.price);
  const SensitivityMap& map = *results.sensitivities;
  ASSERT_EQ(map.instrument_keys(), short_results.sensitivities->instrument_keys());
  for (std::size_t i = 0; i < map.instrument_keys().size(); ++i) {
    const std::string& label = map.instrument_keys()[i];
    SCOPED_TRACE(label);
    EXPECT_EQ(short_results.sensitivities->values()[i], -map.values()[i]);
    double reference = 0.0;
    if (label == bond.identifier() + ".OAS") {
      reference = central_difference([&](double s) { return value_at_spread<Engine>(bond, s, context); }, oas, oas_step);
    } else {
      const auto quote = std::find_if(market.quotes.quotes.begin(), market.quotes.quotes.end(),
                                      [&](const QuoteRecord& q) { return q.identifier == label; });
      ASSERT_NE(quote, market.quotes.quotes.end());
      reference = central_difference(
          [&, at = quote - market.quotes.quotes.begin()](double mid) {
            SofrMarket moved = market;
            moved.quotes.quotes[at].mid = mid;
            return value_at_spread<Engine>(bond, oas, moved.context());
          },
          *quote->mid, 1e-6);
    }
    EXPECT_NEAR(map.values()[i], reference, 1e-6 * std::fabs(reference) + 1e-2);
  }
}

}  // namespace corvane::callable_bond_testing
