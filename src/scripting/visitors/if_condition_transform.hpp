// IfConditionTransform: rewrites every comparison in an if condition as a difference
// compared with zero, (a - b) == 0, (a - b) > 0 or (a - b) >= 0 (a != b becoming
// not ((a - b) == 0)), the three shapes the smoothed evaluator turns into ramps and tents.
// Comparisons outside if conditions stay as written.
//
//   IfConditionTransform().visit(root);   // if s < k {...}  becomes  if (k - s) > 0 {...}
#pragma once

#include "scripting/nodes/node_visitor.hpp"

namespace corvane {

class IfConditionTransform final : public NodeVisitor {
 public:
  void visit(Node& node) override;

 private:
  void visit_children(Node& node);
  void visit_if(Node& node);

  // Set while an if's condition is visited: only there are comparisons rewritten.
  bool in_condition_ = false;
};

}  // namespace corvane
