// VolatilityCubeBuilder: turns volatility cube configurations into cubes, one node per
// quote read at the context's quote level. Every rule on nodes is enforced here: which
// quotes may form a cube, where each sits (expiry, underlying tenor, smile key), and what
// counts as a duplicate (judged on year fractions).
//
//   auto cubes = VolatilityCubeBuilder::build(configurations, quotes, Level::Mid);
#pragma once

#include <unordered_map>
#include <vector>

#include "quotes/level.hpp"
#include "volatility/volatility_cube_configuration.hpp"
#include "volatility/volatility_elements.hpp"

namespace corvane {

class QuoteStore;

struct VolatilityCubeBuilder {
  // As VolatilitySurfaceBuilder::build, with "cube" for "surface" in every text and one
  // more check after the expiry: "Quote {id} missing tenor".
  static std::unordered_map<MarketIndex, VolatilityCubeElement> build(
      const std::vector<VolatilityCubeConfiguration>& configurations, const QuoteStore& quotes, Level level);
};

}  // namespace corvane
