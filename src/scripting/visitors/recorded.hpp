// recorded(expression, operands...): an AD expression recorded as one tape node, unless
// every operand is a constant (no node, no forward parts): then the result is a constant
// too, so script arithmetic on literals leaves nothing on the tape.
//
//   Dual sum = recorded(a + b, a, b);
#pragma once

#include "ad/dual.hpp"

namespace corvane {

template <class E, class... D>
Dual recorded(const E& expression, const D&... operands) {
  if ((operands.has_node() || ...) || (operands.directed() || ...)) return Dual(expression);
  return Dual::constant(v_part(expression.nested()));
}

}  // namespace corvane
