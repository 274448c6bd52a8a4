// The failure of a lookup whose expiry lies within a surface's or cube's node expiries but
// whose smile key (or, on a cube, tenor) lies outside the nodes it is read between, under
// Reject: which key was asked, which smiles it lies between and what they quote, and which
// extrapolation policy would have read it.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "indices/market_index.hpp"
#include "time/date.hpp"
#include "time/period.hpp"
#include "volatility_indexing/smile_keying.hpp"

namespace corvane::internal {

// One node of a surface (no tenor) or a cube: its periods and its smile key.
struct SmileNodePlace {
  Period expiry;
  std::optional<Period> tenor;
  double key = 0.0;
};

// None when the lookup at (expiry, tenor, key) lies within the nodes it is read between, or
// when its expiry lies outside the node expiries (expiry_outside_nodes says that). Otherwise,
// for a key outside a smile, "Volatility surface for EQ:SPX has no volatility for strike 6500
// at expiry 2025-06-18 (154D, year fraction 0.42192): the smiles it lies between are quoted
// from 5400 to 6400 at 3M (year fraction 0.25) and from 5400 to 6400 at 6M (year fraction
// 0.5), and extrapolation_policy Reject reads nothing outside them; extrapolation_policy Flat
// would read each smile at its nearest quoted strike"; a cube's smile is named by expiry and
// tenor ("at 1Y x 5Y"), and a tenor outside an expiry's tenors is named the same way. `tenor`
// is given for a cube, whose `nodes` each have one.
std::optional<std::string> smile_outside_nodes(std::string_view noun, const MarketIndex& index, Date reference_date,
                                               Period expiry, std::optional<Period> tenor, double key,
                                               SmileKeying keying, std::span<const SmileNodePlace> nodes);

}  // namespace corvane::internal
