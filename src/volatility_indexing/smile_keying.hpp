// SmileKeying: what the keys along a built surface's or cube's smile are, as its quotes'
// strikes say: the strikes themselves (Absolute quotes), or the strikes' offsets from the
// at-the-money forward (Atm and Relative quotes, Atm at 0). A product reads its volatility
// at its strike on the first kind and at its strike less the forward on the second.
//
//   SmileKeying keying = smile_keying_of(StrikeKind::Relative);  // SmileKeying::ForwardOffset
#pragma once

#include <cstdint>
#include <string_view>

#include "volatility_indexing/strike.hpp"

namespace corvane {

enum class SmileKeying : std::uint8_t {
  Strike,
  ForwardOffset,
};

// Absolute quotes are keyed by strike, Atm and Relative ones by offset from the forward.
constexpr SmileKeying smile_keying_of(StrikeKind kind) {
  return kind == StrikeKind::Absolute ? SmileKeying::Strike : SmileKeying::ForwardOffset;
}

// "strike" or "offset from the forward", as messages say what a smile is keyed by.
std::string_view keyed_by_text(SmileKeying keying);

}  // namespace corvane
