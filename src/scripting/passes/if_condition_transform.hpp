// IfConditionTransform: rewrites every comparison in an if condition of numbers that move
// continuously with the market as a difference compared with zero, (a - b) == 0, (a - b) > 0
// or (a - b) >= 0 (a != b becoming not ((a - b) == 0)), the three shapes the smoothed
// evaluator turns into ramps and tents. A condition's comparison of other numbers (counts,
// flags, constants, numbers the same on every path) stays as written and is marked crisp, to
// be decided exactly. Comparisons outside if conditions stay as written, unmarked.
//
//   const ContinuousValues continuous(events, reference_date);
//   IfConditionTransform(continuous).visit(root);
//   // with s a Spot read, if s < k {...} becomes if (k - s) > 0 {...}; if n < 5 {...} stays, crisp
#pragma once

#include "scripting/nodes/node_visitor.hpp"

namespace corvane {

class ContinuousValues;

class IfConditionTransform final : public NodeVisitor {
 public:
  // `continuous` must outlive the transform.
  explicit IfConditionTransform(const ContinuousValues& continuous) : continuous_(continuous) {}

  void visit(Node& node) override;

 private:
  void visit_children(Node& node);
  void visit_if(Node& node);

  const ContinuousValues& continuous_;
  // Set while an if's condition is visited: only there are comparisons rewritten.
  bool in_condition_ = false;
};

}  // namespace corvane
