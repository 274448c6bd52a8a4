// ConstructedElementStore: the market objects a pricing context builds once (discount,
// dividend and credit curves, volatility surfaces and cubes, simulations), each under the
// market index it was built for. Elements share their object: a copy handed to a pricer's
// market data or a Python view is the same curve, alive as long as any copy holds it.
//
//   if (const DiscountCurveElement* sofr = store.discount_curve(MarketIndexKind::SOFR)) use(sofr->curve());
#pragma once

#include <algorithm>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "indices/fx_pair.hpp"
#include "indices/market_index.hpp"

namespace corvane {

class ADCurveElement;
class VolatilitySurface;
class VolatilityCube;
class ADMonteCarloSimulationElement;
struct HullWhiteCalibrationRecord;

// An index and a shared market object. Built objects are never replaced inside a handle;
// a pricer changes an object only to put its pillars on the tape, which every holder is
// meant to see.
template <class Object>
class MarketElement {
 public:
  MarketElement(MarketIndex market_index, std::shared_ptr<Object> object)
      : market_index_(std::move(market_index)), object_(std::move(object)) {}

  const MarketIndex& market_index() const { return market_index_; }
  const Object& object() const { return *object_; }
  Object& object_mut() const { return *object_; }
  const std::shared_ptr<Object>& handle() const { return object_; }

 private:
  MarketIndex market_index_;
  std::shared_ptr<Object> object_;
};

struct DiscountCurveElement : MarketElement<ADCurveElement> {
  using MarketElement::MarketElement;
  const ADCurveElement& curve() const { return object(); }
  ADCurveElement& curve_mut() const { return object_mut(); }
};

struct DividendCurveElement : MarketElement<ADCurveElement> {
  using MarketElement::MarketElement;
  const ADCurveElement& curve() const { return object(); }
  ADCurveElement& curve_mut() const { return object_mut(); }
};

// Survival probabilities, held as a discount-factor curve, with the recovery rate the
// curve was stripped with: pricing a CDS on the curve with another recovery would not
// reprice the quotes it came from.
struct CreditCurveElement : MarketElement<ADCurveElement> {
  CreditCurveElement(MarketIndex market_index, std::shared_ptr<ADCurveElement> curve, double recovery)
      : MarketElement(std::move(market_index), std::move(curve)), recovery_(recovery) {}
  const ADCurveElement& curve() const { return object(); }
  ADCurveElement& curve_mut() const { return object_mut(); }
  double recovery() const { return recovery_; }

 private:
  double recovery_;
};

struct VolatilitySurfaceElement : MarketElement<VolatilitySurface> {
  using MarketElement::MarketElement;
  const VolatilitySurface& surface() const { return object(); }
  VolatilitySurface& surface_mut() const { return object_mut(); }
};

struct VolatilityCubeElement : MarketElement<VolatilityCube> {
  using MarketElement::MarketElement;
  const VolatilityCube& cube() const { return object(); }
  VolatilityCube& cube_mut() const { return object_mut(); }
};

// The calibration results are plain data that never change once built, so copies of the
// element share them as they share the simulation.
struct MonteCarloSimulationElement : MarketElement<ADMonteCarloSimulationElement> {
  MonteCarloSimulationElement(MarketIndex market_index, std::shared_ptr<ADMonteCarloSimulationElement> simulation,
                              std::shared_ptr<const std::vector<HullWhiteCalibrationRecord>> calibration_records = {})
      : MarketElement(std::move(market_index), std::move(simulation)),
        calibration_records(std::move(calibration_records)) {}
  std::shared_ptr<const std::vector<HullWhiteCalibrationRecord>> calibration_records;
};

// A map's elements in ascending order of their index's display text (the debug text
// breaks the tie of an Other index spelt like a named one): the order of every listing
// and every visit whose result shows.
template <class Element>
std::vector<const Element*> sorted_elements(const std::unordered_map<MarketIndex, Element>& map) {
  std::vector<std::pair<std::pair<std::string, std::string>, const Element*>> keyed;
  keyed.reserve(map.size());
  for (const auto& [index, element] : map) keyed.push_back({{index.to_string(), index.debug_string()}, &element});
  std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<const Element*> out;
  out.reserve(keyed.size());
  for (const auto& entry : keyed) out.push_back(entry.second);
  return out;
}

struct ConstructedElementStore {
  // Lookups only; their order is never shown (see sorted_elements).
  std::unordered_map<MarketIndex, DiscountCurveElement> discount_curves;
  std::unordered_map<MarketIndex, DividendCurveElement> dividend_curves;
  std::unordered_map<MarketIndex, CreditCurveElement> credit_curves;
  std::unordered_map<MarketIndex, VolatilitySurfaceElement> volatility_surfaces;
  std::unordered_map<MarketIndex, VolatilityCubeElement> volatility_cubes;
  std::unordered_map<MarketIndex, MonteCarloSimulationElement> simulations;

  const DiscountCurveElement* discount_curve(const MarketIndex& index) const;
  const VolatilitySurfaceElement* volatility_surface(const MarketIndex& index) const;
  const VolatilityCubeElement* volatility_cube(const MarketIndex& index) const;

  struct FxSurface {
    const VolatilitySurfaceElement* element;
    bool inverted;  // stored for (quote, base): read at strike 1/K
  };
  // The surface of (base, quote), else the one of (quote, base) flagged inverted.
  std::optional<FxSurface> fx_volatility_surface(const FxPair& pair) const;
};

}  // namespace corvane
