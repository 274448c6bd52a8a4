#include "volatility/oriented_fx_vol_surface.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "support/expect_cv_error.hpp"
#include "support/query_outcome.hpp"
#include "volatility/interpolated_volatility_surface.hpp"

namespace corvane {
namespace {
namespace oriented_fx_vol_surface_test {

TEST(OrientedFxVolSurface, TheInversePairReadsTheSurfaceAtOneOverTheStrike) {
  const Date today(2025, 1, 15);
  const MarketIndex eur_usd = MarketIndex::fx_pair(FxPair(Currency::EUR, Currency::USD));
  VolatilitySurfaceNodes nodes;
  nodes[Period(1, TimeUnit::Years)] = {{F64Key(0.8), Dual(0.09)}, {F64Key(1.25), Dual(0.12)}};
  const VolatilitySurfaceElement element(
      eur_usd, std::make_shared<InterpolatedVolatilitySurface>(eur_usd, nodes, today, VolatilityType::Black,
                                                               ExtrapolationPolicy::Reject, SmileType::Strike));
  const Date expiry = today + 365;
  EXPECT_EQ(OrientedFxVolSurface(element, false).volatility_from_date(expiry, 1.25).value(), 0.12);
  EXPECT_EQ(OrientedFxVolSurface(element, true).volatility_from_date(expiry, 0.8).value(), 0.12);
  expect_cv_error([&] { (void)OrientedFxVolSurface(element, true).volatility_from_date(expiry, 0.0); },
                  CvErrorKind::Interpolation,
                  "Interpolation error: Could not bilinearly interpolate volatility for expiry 365D and key inf on "
                  "FX:EURUSD");
  // The plain lookup reads the same key, so it gives the same bits and the same errors.
  for (const bool inverted : {false, true}) {
    const OrientedFxVolSurface view(element, inverted);
    for (const double strike : {0.8, 1.0, 1.25, 0.0}) {
      SCOPED_TRACE(std::to_string(strike) + (inverted ? " inverted" : ""));
      EXPECT_EQ(query_outcome([&] { return view.plain_volatility_from_date(expiry, strike); }),
                query_outcome([&] { return view.volatility_from_date(expiry, strike).value(); }));
    }
  }
}

}  // namespace oriented_fx_vol_surface_test
}  // namespace
}  // namespace corvane
