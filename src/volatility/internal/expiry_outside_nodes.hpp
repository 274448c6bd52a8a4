// The failure of a lookup whose expiry lies before the first node expiry of a surface or
// cube, or after its last, under Reject: which date and year fraction were asked, which
// node ends the nodes there, and which extrapolation policy would have read it. An option
// expiring on a node's own date can lie outside the nodes (a 6M node stands at half a year,
// 182.5 days), so the message gives both sides in the year fractions the lookup compares.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "indices/market_index.hpp"
#include "time/date.hpp"
#include "time/period.hpp"

namespace corvane::internal {

// None when `expiry` lies within the year fractions of `node_expiries` (the expiry of each
// node, any order, not empty). Otherwise "Volatility {noun} for {index} has no volatility for
// expiry {date} ({expiry}, year fraction {t}){extra}: it lies before the first node, {first}
// (year fraction {t}), and extrapolation_policy Reject reads nothing outside the nodes;
// extrapolation_policy Flat would read it at the {first} nodes" ("after the last node" the
// other way), the date the reference date advanced by `expiry` and left out where there is
// none. `extra` follows the expiry (" and tenor 5Y" for a cube).
// "2025-06-18 (154D, year fraction 0.42192)": the date the reference date advanced by `expiry`
// (left out where there is none), the period and its year fraction.
std::string expiry_asked_text(Date reference_date, Period expiry);

std::optional<std::string> expiry_outside_nodes(std::string_view noun, const MarketIndex& index, Date reference_date,
                                                Period expiry, std::span<const Period> node_expiries,
                                                std::string_view extra);

}  // namespace corvane::internal
