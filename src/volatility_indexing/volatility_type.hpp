// VolatilityType: the quotation convention of a volatility, lognormal (Black) or normal
// (Bachelier).
//
//   VolatilityType type = parse_volatility_type("Normal");  // VolatilityType::Normal
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <type_traits>

namespace corvane {

class RecordReader;
struct JsonNode;

enum class VolatilityType : std::uint8_t {
  Black,
  Normal,
};

inline constexpr std::array<VolatilityType, 2> kAllVolatilityTypes = {
    VolatilityType::Black, VolatilityType::Normal};

// The variant name, also its text form.
std::string_view name(VolatilityType value);

// The exact variant name (case-sensitive, no trimming); otherwise CvError::InvalidValue
// "Unknown volatility type: {text}".
VolatilityType parse_volatility_type(std::string_view text);

// Records: written as its name; read as the name or a one-key tagged form
// ("unknown variant `black`, expected `Black` or `Normal`").
JsonNode write_json(VolatilityType value);
VolatilityType read_value(RecordReader& r, std::type_identity<VolatilityType>);

}  // namespace corvane
