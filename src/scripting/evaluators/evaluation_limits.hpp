// EvaluationLimits: what running a script may use, on one path and over all the paths of
// one engine evaluation. Script text is untrusted: without these a loop could run without
// end, a range or a self-appending array could take all memory, and a loop that each path
// may run could still take hours over many paths.
//
//   evaluator.set_limits(EvaluationLimits{});   // or lowered: {50'000, 10'000, 32, 1'000'000}
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace corvane {

class CvError;

struct EvaluationLimits {
  // Nodes evaluated and loop rounds run, on one path.
  std::size_t operations = 10'000'000;
  // Array elements built or copied, nested ones included, on one path.
  std::size_t array_elements = 1'000'000;
  // Levels of arrays within arrays.
  std::size_t array_nesting = 32;
  // Elements of one range(a, b).
  std::size_t range_count = 1'000'000;
  // Steps (operations and array elements together) over all the paths of one evaluation,
  // pilot paths included. The per-path limits alone let the default 1,000 paths take 1e10
  // steps, minutes of one core at some tens of nanoseconds a step with the tape recording;
  // a billion stops a runaway script within about half a minute. Real products sit far
  // below: the 40-event quarterly structured coupon takes about 1,300 steps a path, 1.3e7
  // on the 10,000 paths of its benchmark, so products of that size have room for some
  // 700,000 paths, and the default 1,000 paths may each take a million steps.
  std::uint64_t work = 1'000'000'000;
};

// The Evaluation error of work past `limit` over all paths, with `detail` (what is known
// of the work) after it when given.
CvError work_limit_error(std::uint64_t limit, std::string_view detail = {});

}  // namespace corvane
