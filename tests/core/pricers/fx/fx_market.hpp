// The FX market of the FX pricer tests: USD discounted on SOFR, EUR on its USD-collateral
// curve, EUR/USD spot 1.0305 and a Black surface for EURUSD by absolute strike.
#pragma once

#include <memory>

#include "discounting/single_curve_csa_discount_policy.hpp"
#include "pricers/closed_form_market.hpp"

namespace corvane::testing {

inline const MarketIndex kSofrIndex(MarketIndexKind::SOFR);
inline const MarketIndex kEurCollateral = MarketIndex::collateral(Currency::EUR, Currency::USD);
inline const MarketIndex kEurUsdIndex = MarketIndex::fx_pair(FxPair(Currency::EUR, Currency::USD));

inline SurfaceInputs eur_usd_surface() {
  return {kEurUsdIndex,
          "EURUSD",
          {Period(3, TimeUnit::Months), Period(6, TimeUnit::Months), Period(1, TimeUnit::Years),
           Period(2, TimeUnit::Years)},
          {0.95, 1.00, 1.05, 1.10},
          {0.090, 0.080, 0.075, 0.078, 0.092, 0.083, 0.078, 0.080, 0.095, 0.086, 0.081, 0.083, 0.098, 0.090,
           0.085, 0.087}};
}

inline ClosedFormMarket fx_market() {
  ClosedFormMarket market;
  market.curves.push_back({kSofrIndex, "SOFR", sloped(0.043, 0.004)});
  market.curves.push_back({kEurCollateral, "EURCOLL", sloped(0.027, 0.006)});
  market.fx_rates.push_back({Currency::EUR, Currency::USD, 1.0305});
  market.surfaces.push_back(eur_usd_surface());
  return market;
}

inline std::unique_ptr<DiscountPolicy> usd_csa() {
  return std::make_unique<SingleCurveCSADiscountPolicy>(kSofrIndex, Currency::USD);
}

// The plain discount factor of a market's curve for `index` at `date`.
inline double discount_factor(const ClosedFormMarket& market, const MarketIndex& index, Date date) {
  for (const ZeroCurveInputs& inputs : market.curves) {
    if (inputs.index == index) return zero_curve(inputs)->discount_factor(date).value();
  }
  return 0.0;
}

}  // namespace corvane::testing
