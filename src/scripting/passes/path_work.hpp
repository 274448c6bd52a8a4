// PathWork: the least work that every path of a compiled script does when it runs through,
// counted as the evaluators count it (nodes evaluated, loop rounds run, array elements
// built), so that the engine can refuse an evaluation whose paths cannot fit its work limit
// before running any of them. Only what is certain counts: an if counts its cheaper branch,
// a loop its rounds only over a range with literal bounds, a variable read no elements.
//
//   const PathWork least = least_path_work(engine_events, limits);   // least.steps() per path
#pragma once

#include <cstdint>

namespace corvane {

class EventStream;
struct EvaluationLimits;

struct PathWork {
  // Each saturates at 2^64 - 1 rather than wrapping.
  std::uint64_t operations = 0;
  std::uint64_t elements = 0;

  std::uint64_t steps() const;
};

// Over the trees as the compile passes left them (the conditions' comparisons that the path
// reaches compared with zero, the others marked crisp). A range that `limits` refuse counts
// no elements and no loop rounds: the path fails there.
PathWork least_path_work(const EventStream& events, const EvaluationLimits& limits);

}  // namespace corvane
