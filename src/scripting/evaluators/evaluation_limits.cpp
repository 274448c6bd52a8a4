#include "scripting/evaluators/evaluation_limits.hpp"

#include <string>
#include <utility>

#include "utils/cv_error.hpp"

namespace corvane {

CvError work_limit_error(std::uint64_t limit, std::string_view detail) {
  std::string text = "script work over all paths exceeds the limit of " + std::to_string(limit) +
                     " steps (nodes evaluated, loop rounds run and array elements built or copied)";
  if (!detail.empty()) text += ": " + std::string(detail);
  return CvError::evaluation(std::move(text));
}

}  // namespace corvane
