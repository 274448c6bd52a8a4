// VolatilityLookupHint: where a surface's last plain lookup found its expiry and its key,
// kept by the caller between lookups so that a run of them (the caplets of a cap: one
// strike, expiries that only grow) starts each search where the one before ended. A hint
// changes how fast a lookup is, never its answer or its error; it belongs to one caller
// (a local of one valuation, so threads never share one) and follows the surface it was
// last used with.
//
//   VolatilityLookupHint hint;
//   for (const CapletFloorlet& c : caplets) vol += surface.plain_volatility_from_date(c.fixing_date(), k, hint);
#pragma once

#include "math/interpolation/multilinear_line_hint.hpp"

namespace corvane {

// A surface's nodes are lines of one expiry (MultilinearLines), which the hint describes.
struct VolatilityLookupHint : MultilinearLineHint {};

}  // namespace corvane
