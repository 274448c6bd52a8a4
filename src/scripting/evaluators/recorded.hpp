// recorded(expression, operands...): an AD expression recorded as one tape node, unless
// every operand is a constant (no node, no forward parts): then the result is a constant
// too, so script arithmetic on literals leaves nothing on the tape.
//
//   Dual sum = recorded(a + b, a, b);
#pragma once

#include <atomic>

#include "ad/dual.hpp"

namespace corvane {

template <class E, class... D>
Dual recorded(const E& expression, const D&... operands) {
  if ((operands.has_node() || ...)) return Dual(expression);
  // Dual::directed() for each operand, with the flag that nearly always spares the look
  // at their forward parts read once.
  if (__builtin_expect(detail::directions_made.load(std::memory_order_relaxed), false) &&
      (operands.has_forward_parts_now() || ...)) {
    return Dual(expression);
  }
  return Dual::constant(expression.value());
}

}  // namespace corvane
