// Level: which price of a two-way quote a context builds and calibrates from.
//
//   Level level = Level::Mid;  // name(level) == "Mid"
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace corvane {

enum class Level : std::uint8_t {
  Mid,
  Bid,
  Ask,
};

inline constexpr std::array<Level, 3> kAllLevels = {
    Level::Mid, Level::Bid, Level::Ask};

// The variant name, also its text form.
std::string_view name(Level value);

}  // namespace corvane
