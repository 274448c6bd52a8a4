// The FX market of the FX pricer tests: USD discounted on SOFR, EUR on its USD-collateral
// curve, EUR/USD spot 1.0305 and a Black surface for EURUSD by absolute strike (or by offset
// from the forward); the cross
// market adds GBP on its USD-collateral curve and GBP/USD 1.2212, so that EUR/GBP is a
// cross through USD.
#pragma once

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "discounting/single_curve_csa_discount_policy.hpp"
#include "pricers/closed_form_market.hpp"
#include "support/finite_difference.hpp"

namespace corvane::testing {

inline const MarketIndex kSofrIndex(MarketIndexKind::SOFR);
inline const MarketIndex kEurCollateral = MarketIndex::collateral(Currency::EUR, Currency::USD);
inline const MarketIndex kGbpCollateral = MarketIndex::collateral(Currency::GBP, Currency::USD);
inline const MarketIndex kEurUsdIndex = MarketIndex::fx_pair(FxPair(Currency::EUR, Currency::USD));

// By absolute strike, or by offset from the forward (at the money at 0).
inline SurfaceInputs eur_usd_surface(SmileKeying keying = SmileKeying::Strike) {
  SurfaceInputs surface{kEurUsdIndex,
                        "EURUSD",
                        {Period(3, TimeUnit::Months), Period(6, TimeUnit::Months), Period(1, TimeUnit::Years),
                         Period(2, TimeUnit::Years)},
                        keying == SmileKeying::Strike ? std::vector<double>{0.95, 1.00, 1.05, 1.10}
                                                      : std::vector<double>{-0.08, -0.03, 0.0, 0.04},
                        {0.090, 0.080, 0.075, 0.078, 0.092, 0.083, 0.078, 0.080, 0.095, 0.086, 0.081, 0.083, 0.098,
                         0.090, 0.085, 0.087}};
  surface.keying = keying;
  return surface;
}

inline ClosedFormMarket fx_market(SmileKeying keying = SmileKeying::Strike) {
  ClosedFormMarket market;
  market.curves.push_back({kSofrIndex, "SOFR", sloped(0.043, 0.004)});
  market.curves.push_back({kEurCollateral, "EURCOLL", sloped(0.027, 0.006)});
  market.fx_rates.push_back({Currency::EUR, Currency::USD, 1.0305});
  market.surfaces.push_back(eur_usd_surface(keying));
  return market;
}

inline ClosedFormMarket cross_market() {
  ClosedFormMarket market = fx_market();
  market.curves.push_back({kGbpCollateral, "GBPCOLL", sloped(0.039, 0.005)});
  market.fx_rates.push_back({Currency::GBP, Currency::USD, 1.2212});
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

// The largest gap between a sensitivity and the central difference of repricing `market`
// with its input moved, as a fraction of the largest sensitivity. Every label must name an
// input of the market (a stored FX rate, not one the store derives).
template <class Price>
double worst_repricing_gap(const SensitivityMap& map, const ClosedFormMarket& market, const Price& price) {
  double largest = 0.0;
  for (const double sensitivity : map.values()) largest = std::max(largest, std::fabs(sensitivity));
  double worst = 0.0;
  for (std::size_t i = 0; i < map.instrument_keys().size(); ++i) {
    const std::string& label = map.instrument_keys()[i];
    bool found = false;
    (void)market.moved(label, 0.0, &found);
    EXPECT_TRUE(found) << label;
    const double reference =
        central_difference([&](double shift) { return price(market.moved(label, shift).context()); }, 0.0, 1e-6);
    worst = std::max(worst, std::fabs(map.values()[i] - reference) / largest);
  }
  return worst;
}

}  // namespace corvane::testing
