/*
 * Read-only lookups by market index that answer a miss with null or an empty optional instead of
 * throwing, leaving the caller to decide whether it is an error.
 */
#include "context/constructed_element_store.hpp"

namespace corvane {
namespace {

template <class Element>
const Element* find_element(const std::unordered_map<MarketIndex, Element>& map, const MarketIndex& index) {
  const auto found = map.find(index);
  // Points into the map's own node: later insertions leave it valid, erasing the entry or
  // destroying the store does not.
  return found == map.end() ? nullptr : &found->second;
}

}  // namespace

const DiscountCurveElement* ConstructedElementStore::discount_curve(const MarketIndex& index) const {
  return find_element(discount_curves, index);
}

const VolatilitySurfaceElement* ConstructedElementStore::volatility_surface(const MarketIndex& index) const {
  return find_element(volatility_surfaces, index);
}

const VolatilityCubeElement* ConstructedElementStore::volatility_cube(const MarketIndex& index) const {
  return find_element(volatility_cubes, index);
}

std::optional<ConstructedElementStore::FxSurface> ConstructedElementStore::fx_volatility_surface(
    const FxPair& pair) const {
  if (volatility_surfaces.empty()) return std::nullopt;
  if (const auto* direct = volatility_surface(MarketIndex::fx_pair(pair))) return FxSurface{direct, false};
  // With only USD/EUR stored, a request for EUR/USD misses above and hits here, flagged true.
  if (const auto* inverted = volatility_surface(MarketIndex::fx_pair(FxPair(pair.quote(), pair.base())))) {
    return FxSurface{inverted, true};
  }
  return std::nullopt;
}

std::optional<OrientedFxVolSurface> ConstructedElementStore::oriented_fx_volatility_surface(const FxPair& pair) const {
  const auto found = fx_volatility_surface(pair);
  if (!found) return std::nullopt;
  // The dereference needs no null check: fx_volatility_surface returns a value only after a hit.
  return OrientedFxVolSurface(*found->element, found->inverted);
}

}  // namespace corvane
