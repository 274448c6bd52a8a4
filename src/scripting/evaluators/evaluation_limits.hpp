// EvaluationLimits: what running a script may use, on one path and over all the paths of one
// engine evaluation. Script text is untrusted: without these a loop could run without end, a
// range or a self-appending array could take all memory, and a loop that each path may run could
// still take hours over many paths.
//
//   evaluator.set_limits(EvaluationLimits{});   // or lowered: {50'000, 10'000, 32, 1'000'000}
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace corvane {

class CvError;

struct EvaluationLimits {
  // Nodes evaluated and loop rounds run, on one path, all its branches together.
  std::size_t operations = 10'000'000;
  // Array elements built or copied, nested ones included, on one path.
  std::size_t array_elements = 1'000'000;
  // Levels of arrays within arrays.
  std::size_t array_nesting = 32;
  // Elements of one range(a, b).
  std::size_t range_count = 1'000'000;
  // Branches a path keeps apart (FuzzyEvaluator); past them a path draws its ways.
  std::size_t branches = 256;
  // Steps (operations and array elements together) over all the paths of one evaluation, pilot
  // paths included: `work_per_path` a path on average, and `work` whatever the count. The
  // per-path limits alone let 1,000 paths take 1e10 steps, minutes of one core at some tens of
  // nanoseconds a step with the tape recording. Real products sit far below: the 40-event
  // quarterly structured coupon takes about 1,300 steps a path, a weekly callable over three
  // years some 12,000 with its branches, a daily range digital over a year some 19,000
  // (bench/scripting/split_notes_bench.cpp). So a desk's 100,000 paths of such notes run, and a
  // script whose every path runs a million steps is stopped after a thousand paths or so.
  std::uint64_t work_per_path = 1'000'000;
  std::uint64_t work = 1'000'000'000;

  // The steps `paths` paths may take together, saturating.
  std::uint64_t work_for(std::uint64_t paths) const;
};

// The Evaluation error of work past `limit` over all paths, with `detail` (what is known of the
// work, what to do) after it when given.
CvError work_limit_error(std::uint64_t limit, std::string_view detail = {});

}  // namespace corvane
