/*
 * Decides a comparison of two plain doubles by its node kind, and throws for a kind that is no
 * comparison.
 */
#include "scripting/evaluators/comparison_rule.hpp"

#include <cmath>
#include <string>

#include "scripting/nodes/node.hpp"
#include "utils/internal_fault.hpp"

namespace corvane {

bool comparison_holds(NodeKind kind, double a, double b) {
  switch (kind) {
    case NodeKind::Equal: return std::fabs(a - b) < kEqualityTolerance;
    // Negated rather than written with >=, so that a NaN difference counts as unequal; inf - inf
    // is NaN, so two equal infinities do too.
    case NodeKind::NotEqual: return !(std::fabs(a - b) < kEqualityTolerance);
    case NodeKind::Superior: return a > b;
    case NodeKind::SuperiorOrEqual: return a >= b;
    case NodeKind::Inferior: return a < b;
    case NodeKind::InferiorOrEqual: return a <= b;
    default: throw InternalFault("a " + std::string(name(kind)) + " node is no comparison");
  }
}

}  // namespace corvane
