// Reading a closed enumeration's variant name from text, in the record readers' wording.
// The result is the position of the name in the list.
//
//   policy = static_cast<ExtrapolationPolicy>(read_variant_name(text, kNames));
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace corvane {

// Throws CvError::Deserialization "unknown variant `X`, expected ..." for an unknown name.
std::size_t read_variant_name(std::string_view text, std::span<const std::string_view> names);

}  // namespace corvane
