// ConstructedElementStore: the market objects a pricing context builds once (discount,
// dividend and credit curves, volatility surfaces and cubes, simulations), each under the
// market index it was built for. Elements share their object: a copy handed to a pricer's
// market data or a Python view is the same curve, alive as long as any copy holds it.
//
//   if (const DiscountCurveElement* sofr = store.discount_curve(MarketIndexKind::SOFR)) use(sofr->curve());
#pragma once

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "indices/fx_pair.hpp"
#include "indices/market_element.hpp"
#include "indices/market_index.hpp"
#include "rates/curve_elements.hpp"
#include "volatility/oriented_fx_vol_surface.hpp"
#include "volatility/volatility_elements.hpp"

namespace corvane {

class ADMonteCarloSimulationElement;
struct HullWhiteCalibrationRecord;

// The calibration results are plain data that never change once built, so copies of the
// element share them as they share the simulation.
struct MonteCarloSimulationElement : MarketElement<ADMonteCarloSimulationElement> {
  MonteCarloSimulationElement(MarketIndex market_index, std::shared_ptr<ADMonteCarloSimulationElement> simulation,
                              std::shared_ptr<const std::vector<HullWhiteCalibrationRecord>> calibration_records = {})
      : MarketElement(std::move(market_index), std::move(simulation)),
        calibration_records(std::move(calibration_records)) {}
  std::shared_ptr<const std::vector<HullWhiteCalibrationRecord>> calibration_records;
};

struct ConstructedElementStore {
  // Lookups only; their order is never shown (see sorted_elements).
  std::unordered_map<MarketIndex, DiscountCurveElement> discount_curves;
  std::unordered_map<MarketIndex, DividendCurveElement> dividend_curves;
  std::unordered_map<MarketIndex, CreditCurveElement> credit_curves;
  VolatilitySurfaceElements volatility_surfaces;
  VolatilityCubeElements volatility_cubes;
  std::unordered_map<MarketIndex, MonteCarloSimulationElement> simulations;

  const DiscountCurveElement* discount_curve(const MarketIndex& index) const;
  const VolatilitySurfaceElement* volatility_surface(const MarketIndex& index) const;
  const VolatilityCubeElement* volatility_cube(const MarketIndex& index) const;
  // The surfaces and cubes, as the calibrations read them.
  VolatilityElementsView volatility_elements() const { return {volatility_surfaces, volatility_cubes}; }

  struct FxSurface {
    const VolatilitySurfaceElement* element;
    bool inverted;  // stored for (quote, base): read at strike 1/K
  };
  // The surface of (base, quote), else the one of (quote, base) flagged inverted.
  std::optional<FxSurface> fx_volatility_surface(const FxPair& pair) const;
  // The same surface as a view that reads it for `pair`'s direction.
  std::optional<OrientedFxVolSurface> oriented_fx_volatility_surface(const FxPair& pair) const;
};

}  // namespace corvane
