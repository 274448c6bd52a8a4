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

#include <cstddef>

namespace corvane {

// Read and written by the surfaces' hinted lookups only.
struct VolatilityLookupHint {
  enum class KeyPlace : unsigned char { Unknown, Below, Above, On, Between };

  const void* grid = nullptr;  // the node grid the fields below describe
  // The first expiry line beyond the last expiry looked up.
  std::size_t upper_line = 0;
  // Where `key` falls in each expiry line, kept only when every line carries the same keys:
  // the node at or below it within a line, and its weight towards the next one.
  double key = 0.0;
  KeyPlace key_place = KeyPlace::Unknown;
  std::size_t key_offset = 0;
  double key_weight = 0.0;
};

}  // namespace corvane
