// SmileType: the coordinate along the smile of a volatility surface or cube.
//
//   SmileType type = SmileType::Delta;  // name(type) == "Delta"
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <type_traits>

namespace corvane {

class RecordReader;
struct JsonNode;

enum class SmileType : std::uint8_t {
  Strike,
  Delta,
  LogMoneyness,
};

inline constexpr std::array<SmileType, 3> kAllSmileTypes = {
    SmileType::Strike, SmileType::Delta, SmileType::LogMoneyness};

// The variant name, also its text form.
std::string_view name(SmileType value);

// Records: written as its name; read as the name or a one-key tagged form
// ("unknown variant `strike`, expected one of `Strike`, `Delta`, `LogMoneyness`").
JsonNode write_json(SmileType value);
SmileType read_value(RecordReader& r, std::type_identity<SmileType>);

}  // namespace corvane
