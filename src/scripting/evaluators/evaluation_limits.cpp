/*
 * Turns the per-path work limit into one for a whole evaluation, and words the error for passing
 * it.
 */
#include "scripting/evaluators/evaluation_limits.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

#include "utils/cv_error.hpp"

namespace corvane {

std::uint64_t EvaluationLimits::work_for(std::uint64_t paths) const {
  std::uint64_t total = 0;
  if (__builtin_mul_overflow(paths, work_per_path, &total)) return std::numeric_limits<std::uint64_t>::max();
  // The flat amount is a floor: by default 100 paths may take 1e9 steps rather than 1e8, while
  // 100,000 paths may take 1e11.
  return std::max(total, work);
}

CvError work_limit_error(std::uint64_t limit, std::string_view detail) {
  std::string text = "script work over all paths exceeds the limit of " + std::to_string(limit) +
                     " steps (nodes evaluated, loop rounds run and array elements built or copied)";
  if (!detail.empty()) text += ": " + std::string(detail);
  return CvError::evaluation(std::move(text));
}

}  // namespace corvane
