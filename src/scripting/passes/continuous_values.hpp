// ContinuousValues: which values of a script move continuously with the simulated market. A
// market read (Spot, Df, RateIndex) and a payment's value do, unless their event is on the
// evaluation date, where every path reads the same number; so does whatever is computed from
// them, a variable assigned such a value in any event, and the variable of a loop over an
// array of them. Counts, flags, loop counters and constants set in an if's branches do not:
// each branch of a smoothed if carries its own numbers exactly (FuzzyEvaluator), so a count
// is a whole number on every branch, and an if around an assignment makes it no more
// continuous than what it assigns. Nor does the number of rounds of a loop.
//
// The smoothed evaluator ramps a comparison of continuous values, and decides every other
// comparison as written, as a path that decides crisply does. A variable that holds a
// continuous value anywhere counts as continuous everywhere, so a name kept for a count and
// then for a rate has its comparisons ramped throughout.
//
//   const ContinuousValues continuous(events, reference_date);
//   continuous.reaches(comparison);   // false for n >= 3 with n a count of low fixings
#pragma once

#include <cstdint>
#include <unordered_set>

#include "scripting/passes/variable_taint.hpp"
#include "time/date.hpp"

namespace corvane {

enum class NodeKind : std::uint8_t;

// A read of the simulated market, or a payment's value: the numbers that move with it.
bool is_market_answer(NodeKind kind);

class ContinuousValues final : public VariableTaint {
 public:
  // Reads in events dated `reference_date` are the same on every path. The read nodes are
  // known by address: the events must not move while the analysis is asked.
  ContinuousValues(const EventStream& events, Date reference_date);

 private:
  bool source(const Node& node) const override;
  bool branches(const Node& /*condition*/) const override { return false; }
  bool loop_varies(const Node& /*iterable*/) const override { return false; }
  bool rounds_branch() const override { return false; }

  std::unordered_set<const Node*> reads_on_reference_date_;
};

}  // namespace corvane
