#include "volatility/oriented_fx_vol_surface.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "volatility/interpolated_volatility_surface.hpp"

namespace corvane {
namespace {
namespace oriented_fx_vol_surface_test {

const Date kToday(2025, 1, 15);
const MarketIndex kEurUsd = MarketIndex::fx_pair(FxPair(Currency::EUR, Currency::USD));

VolatilitySurfaceElement eur_usd_surface(SmileKeying keying) {
  VolatilitySurfaceNodes nodes;
  nodes[Period(1, TimeUnit::Years)] = {{F64Key(-0.1), Dual(0.09)}, {F64Key(0.8), Dual(0.10)},
                                       {F64Key(1.25), Dual(0.12)}};
  return VolatilitySurfaceElement(
      kEurUsd, std::make_shared<InterpolatedVolatilitySurface>(
                   InterpolatedVolatilitySurface(kEurUsd, nodes, kToday, VolatilityType::Black,
                                                 ExtrapolationPolicy::Reject, SmileType::Strike)
                       .with_smile_keying(keying)));
}

// An option on USDEUR struck at K on the forward F is the EURUSD option struck at 1/K on
// 1/F: a surface stored for EURUSD is read there, as a strike or as the offset 1/K - 1/F.
TEST(OrientedFxVolSurface, TheInversePairReadsTheStoredPairsStrikeOrItsOffsetFromTheForward) {
  const double forward = 1.1;  // in the direction of the option
  const struct {
    std::string name;
    SmileKeying keying;
    bool inverted;
    Strike rule;
    double strike;
    double key;
  } cases[] = {
      {"by strike, as stored, absolute", SmileKeying::Strike, false, Strike::absolute(1.25), 1.25, 1.25},
      {"by strike, as stored, ATM", SmileKeying::Strike, false, Strike::atm(), forward, forward},
      {"by strike, as stored, relative", SmileKeying::Strike, false, Strike::relative(0.05), forward + 0.05,
       forward + 0.05},
      {"by strike, inverted, absolute", SmileKeying::Strike, true, Strike::absolute(0.8), 0.8, 1.0 / 0.8},
      {"by strike, inverted, ATM", SmileKeying::Strike, true, Strike::atm(), forward, 1.0 / forward},
      {"by offset, as stored, absolute", SmileKeying::ForwardOffset, false, Strike::absolute(1.25), 1.25,
       1.25 - forward},
      {"by offset, as stored, ATM", SmileKeying::ForwardOffset, false, Strike::atm(), forward, 0.0},
      {"by offset, as stored, relative", SmileKeying::ForwardOffset, false, Strike::relative(-0.1),
       forward - 0.1, -0.1},
      {"by offset, inverted, absolute", SmileKeying::ForwardOffset, true, Strike::absolute(0.8), 0.8,
       1.0 / 0.8 - 1.0 / forward},
      {"by offset, inverted, ATM", SmileKeying::ForwardOffset, true, Strike::atm(), forward, 0.0},
      {"by offset, inverted, relative", SmileKeying::ForwardOffset, true, Strike::relative(0.05), forward + 0.05,
       1.0 / (forward + 0.05) - 1.0 / forward},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const OrientedFxVolSurface view(eur_usd_surface(c.keying), c.inverted);
    EXPECT_EQ(view.smile_key<double>(c.rule, forward, c.strike), c.key);
    // Over Dual the same number, the key a constant where neither strike nor forward moves.
    EXPECT_EQ(view.smile_key<Dual>(c.rule, Dual::constant(forward), Dual::constant(c.strike)).value(), c.key);
  }
}

}  // namespace oriented_fx_vol_surface_test
}  // namespace
}  // namespace corvane
