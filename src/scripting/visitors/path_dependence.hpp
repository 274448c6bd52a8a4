// PathDependence: which values of a script may differ from one simulated path to another.
// The path reaches a value through what the simulation answers (a Spot, Df or RateIndex
// read, a payment's value); through every variable an if writes when the path reaches its
// condition, since the smoothed evaluator blends that if's branches by a weight of the
// path; through the variable and the body of a loop whose range or array it reaches; and
// through any variable that reads a value it reaches. Loop counters over fixed ranges,
// constants and what is computed from them alone are the same on every path: the smoothed
// evaluator decides comparisons of them exactly. A variable the path reaches anywhere
// counts as reached everywhere, so a name kept for a count and then for a rate has its
// comparisons smoothed throughout, as they all were before any was decided exactly.
//
//   const PathDependence paths(events);
//   paths.reaches(comparison);   // false for i >= 5 in for i in range(1, 10) { ... }
#pragma once

#include "scripting/visitors/variable_taint.hpp"

namespace corvane {

class PathDependence final : public VariableTaint {
 public:
  explicit PathDependence(const EventStream& events);

 private:
  bool source(const Node& node) const override;
  bool branches(const Node& condition) const override { return reaches(condition); }
  bool loop_varies(const Node& /*iterable*/) const override { return false; }
};

}  // namespace corvane
