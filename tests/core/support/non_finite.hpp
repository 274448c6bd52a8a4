// The two non-finite doubles the tests feed where a finite number is required.
//
//   for (const double bad : {kNaN, kInf, -kInf}) EXPECT_FALSE(std::isfinite(bad));
#pragma once

#include <limits>

namespace corvane {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInf = std::numeric_limits<double>::infinity();

}  // namespace corvane
