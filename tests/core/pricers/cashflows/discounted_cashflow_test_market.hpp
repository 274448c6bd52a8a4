// What the discounted-cash-flow pricer's tests share: a USD market of SOFR and 3M term SOFR
// built by hand, SOFR swaps from 2025-01-06 and a EUR/USD cross-currency swap on 1e7, the
// CSA and fixed-income discount policies, and the check of every sensitivity against
// repricing on a market with its pillar bumped.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "discounting/fixed_income_discount_policy.hpp"
#include "discounting/single_curve_csa_discount_policy.hpp"
#include "instruments/rates/make_fix_float_cross_currency_swap.hpp"
#include "instruments/rates/make_swap.hpp"
#include "pricers/cashflows/discounted_cashflow_pricer.hpp"
#include "support/finite_difference.hpp"
#include "support/hand_built_market.hpp"
#include "support/rate_definitions.hpp"
#include "support/sofr_indices.hpp"

namespace corvane::discounted_cashflow_testing {

using testing::HandBuiltMarket;
using testing::kPillarMonths;
using testing::kToday;
using testing::sloped;
using testing::ZeroCurveInputs;

// Builds the market, trades and discount policies the tests price, then compares the pricer's
// sensitivities with bumped repricings. A test turns a HandBuiltMarket into a context, passes it
// with a trade and a new policy to `evaluate`, and gives the resulting map to the check. Curve
// labels tie the steps together: prefix, space, months and "M", written the same way in
// `sorted_labels` and in the check, so a change of format has to reach both.
inline const MarketIndex kEurUsdCollateral = MarketIndex::collateral(Currency::EUR, Currency::USD);
inline constexpr double kNotional = 1e7;

// Each call makes a new policy, because `evaluate` takes ownership of the one it is given and it
// cannot be used twice.
inline std::unique_ptr<DiscountPolicy> sofr_csa() {
  return std::make_unique<SingleCurveCSADiscountPolicy>(kSofr, Currency::USD);
}

inline std::unique_ptr<DiscountPolicy> usd_fixed_income() {
  return std::make_unique<FixedIncomeDiscountPolicy>(
      FixedIncomeDiscountPolicy(true).with_risk_free_index(Currency::USD, kSofr));
}

inline HandBuiltMarket usd_market() {
  HandBuiltMarket market;
  // The two curves get different levels and slopes, so projecting or discounting on the wrong one
  // changes the price.
  market.curves.push_back({kSofr, "SOFR", sloped(0.043, 0.006)});
  market.curves.push_back({kTermSofr3m, "TSOFR3M", sloped(0.046, 0.004)});
  return market;
}

// Returns the maker, not a built swap, so a test can still override a term before building. With
// `years` 5 the swap is "USD-5Y" and ends on 2030-01-06.
inline MakeSwap<Dual> usd_swap(int years, const MarketIndex& index, double fixed_rate) {
  return MakeSwap<Dual>()
      .with_identifier("USD-" + std::to_string(years) + "Y")
      .with_notional(kNotional)
      .with_start_date(Date(2025, 1, 6))
      .with_maturity_date(Date(2025 + years, 1, 6))
      .with_fixed_rate(fixed_rate)
      .with_rate_definition(kAct360Annual)
      .with_currency(Currency::USD)
      .with_market_index(index);
}

// The trade's notional is kNotional whatever the swap was built with, so a swap given another
// notional needs its own trade.
inline SwapTrade<Dual> trade_of(Swap<Dual> swap) { return {std::move(swap), kNotional, kToday, Side::LongReceive}; }

inline FixFloatCrossCurrencySwapTrade<Dual> eur_usd_swap(double fixed_rate) {
  FixFloatCrossCurrencySwap<Dual> swap = MakeFixFloatCrossCurrencySwap<Dual>()
                                             .with_identifier("EURUSD-7Y")
                                             .with_domestic_notional(1e7)
                                             .with_foreign_notional(1.085e7)
                                             .with_fixed_rate(fixed_rate)
                                             .with_rate_definition(kAct360Annual)
                                             .with_floating_index(kSofr)
                                             .with_domestic_currency(Currency::EUR)
                                             .with_foreign_currency(Currency::USD)
                                             .with_start_date(Date(2025, 1, 6))
                                             .with_maturity_date(Date(2032, 1, 6))
                                             .build();
  // Repeats the two notionals set on the swap above, 1.085 USD per EUR; change them together.
  return {std::move(swap), 1e7, 1.085e7, kToday, Side::LongReceive};
}

template <class Position>
EvaluationResults evaluate(const Position& position, std::vector<Request> requests, const PricingContext& context,
                           std::unique_ptr<DiscountPolicy> policy) {
  return evaluate_discounted_cashflows(position, requests, context, std::move(policy));
}

// `extra` takes labels that are no curve pillar, such as an FX pair. The order is by character,
// not tenor: "SOFR 12M" would come before "SOFR 3M".
inline std::vector<std::string> sorted_labels(const HandBuiltMarket& market, std::vector<std::string> extra = {}) {
  std::vector<std::string> labels = std::move(extra);
  for (const ZeroCurveInputs& curve : market.curves) {
    for (const int months : kPillarMonths) labels.push_back(curve.label_prefix + " " + std::to_string(months) + "M");
  }
  std::sort(labels.begin(), labels.end());
  return labels;
}

// Every sensitivity against a central difference of repricing on a rebuilt market with the
// pillar bumped; `price` reprices a market.
inline void expect_sensitivities_match_repricing(const SensitivityMap& map, const HandBuiltMarket& market,
                                                 const std::function<double(const HandBuiltMarket&)>& price) {
  std::map<std::string, double> expected;
  for (std::size_t c = 0; c < market.curves.size(); ++c) {
    for (std::size_t k = 0; k < kPillarMonths.size(); ++k) {
      const auto bumped = [&](double zero) {
        // Bumping a copy keeps one pillar's move out of the next repricing.
        HandBuiltMarket moved = market;
        moved.curves[c].zeros[k] = zero;
        return price(moved);
      };
      // The step of 1e-5 is a tenth of a basis point either side of the pillar's own zero rate.
      expected[market.curves[c].label_prefix + " " + std::to_string(kPillarMonths[k]) + "M"] =
          central_difference(bumped, market.curves[c].zeros[k], 1e-5);
    }
  }
  for (const auto& [label, rate] : market.fx_rates.pillars()) {
    const auto bumped = [&, pair = label](double fx) {
      HandBuiltMarket moved = market;
      // Splits a label such as "EUR/USD" around the separator at position 3.
      moved.fx_rates.add_fx_rate(parse_currency(pair.substr(0, 3)), parse_currency(pair.substr(4, 3)), fx);
      return price(moved);
    };
    expected[label] = central_difference(bumped, value(rate), 1e-5);
  }
  // A failed ASSERT leaves this helper only; the calling test runs on.
  ASSERT_EQ(map.instrument_keys().size(), map.values().size());
  for (std::size_t i = 0; i < map.instrument_keys().size(); ++i) {
    const std::string& label = map.instrument_keys()[i];
    SCOPED_TRACE(label);
    // Checked before the lookup below, where operator[] would insert a zero for an unknown label.
    ASSERT_TRUE(expected.contains(label));
    const double reference = expected[label];
    // The relative part scales with the sensitivity and the 1e-3 floor covers those near zero: a
    // reference of 5000 allows 0.005 + 0.001 = 0.006.
    EXPECT_NEAR(map.values()[i], reference, 1e-6 * std::fabs(reference) + 1e-3);
  }
}

}  // namespace corvane::discounted_cashflow_testing
