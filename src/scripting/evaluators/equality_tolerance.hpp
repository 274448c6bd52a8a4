// How near two numbers a script's == and != count as equal. The evaluators decide by it, and
// the analysis of the values a script's variables can take reads ties by it, so that a tie the
// analysis finds is the one a path decides.
#pragma once

#include <limits>

namespace corvane {

inline constexpr double kEqualityTolerance = std::numeric_limits<double>::epsilon();

}  // namespace corvane
