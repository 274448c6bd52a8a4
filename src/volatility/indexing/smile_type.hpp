// SmileType: the coordinate along the smile of a volatility surface or cube.
//
//   SmileType type = SmileType::Delta;  // name(type) == "Delta"
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace corvane {

enum class SmileType : std::uint8_t {
  Strike,
  Delta,
  LogMoneyness,
};

inline constexpr std::array<SmileType, 3> kAllSmileTypes = {
    SmileType::Strike, SmileType::Delta, SmileType::LogMoneyness};

// The variant name, also its text form.
std::string_view name(SmileType value);

}  // namespace corvane
