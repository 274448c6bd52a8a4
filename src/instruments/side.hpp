// Side: the direction of a position's cash flows for its holder. A leg that receives is
// LongReceive and its flows count positive; a leg that pays is PayShort.
//
//   Side side = Side::LongReceive;  // name(side) == "LongReceive", side_sign(side) == 1.0
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace corvane {

enum class Side : std::uint8_t {
  PayShort,
  LongReceive,
};

inline constexpr std::array<Side, 2> kAllSides = {
    Side::PayShort, Side::LongReceive};

// The variant name, also its text form.
std::string_view name(Side value);

// The sign the holder's flows take: +1 for LongReceive, -1 for PayShort.
constexpr double side_sign(Side side) { return side == Side::LongReceive ? 1.0 : -1.0; }

}  // namespace corvane
