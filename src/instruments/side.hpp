// Side: the direction of a position's cash flows for its holder. A leg that receives is
// LongReceive and its flows count positive; a leg that pays is PayShort.
//
//   Side side = Side::LongReceive;  // name(side) == "LongReceive"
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

}  // namespace corvane
