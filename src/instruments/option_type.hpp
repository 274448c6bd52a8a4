// OptionType: whether a European option is the right to buy (Call) or to sell (Put) its
// underlying at the strike.
//
//   OptionType t = OptionType::Put;  // name(t) == "Put"
#pragma once

#include <cstdint>
#include <string_view>

namespace corvane {

enum class OptionType : std::uint8_t { Call, Put };

// The variant name, also its text form.
std::string_view name(OptionType value);

}  // namespace corvane
