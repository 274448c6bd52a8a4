// When a script's comparison holds: a == b and a != b to within kEqualityTolerance, the orders as
// written (so inf >= inf holds, and nothing holds of a NaN but !=). The plain evaluator decides by
// it, the smoothed one decides its ties and its crisp comparisons by it, and the analysis of a
// script's values decides by it what it finds constant, so that a decision made before the paths
// is the one every path makes.
//
//   comparison_holds(NodeKind::SuperiorOrEqual, 0.05, 0.05);   // true
#pragma once

#include <cstdint>
#include <limits>

namespace corvane {

enum class NodeKind : std::uint8_t;

inline constexpr double kEqualityTolerance = std::numeric_limits<double>::epsilon();

// An InternalFault for a kind that is no comparison.
bool comparison_holds(NodeKind kind, double a, double b);

}  // namespace corvane
