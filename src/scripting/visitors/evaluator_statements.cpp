/*
 * Runs assignments, ifs and loops on one path exactly as written: a condition picks one branch,
 * and branches and loop bodies go back through run_statements.
 */
#include "scripting/visitors/evaluator.hpp"

#include <algorithm>
#include <utility>

#include "scripting/nodes/node.hpp"
#include "utils/cv_error.hpp"

namespace corvane {

void ScriptEvaluator::visit_assign(const Node& node) {
  const std::vector<Node>& c = node.children();
  // Only a plain variable is a target: checked on this node, never remembered from an
  // earlier one.
  if (c.size() < 2 || c[0].kind() != NodeKind::Variable) throw CvError::evaluation("Invalid variable assignment");
  const VarData& target = c[0].var_data();
  if (!target.slot) throw CvError::value_not_set("Variable " + target.name + " not indexed");
  // Evaluated before the slot is written, so x = x + 1 reads the old x.
  Value value = eval_value(c[1], "assignment to ", target.name);
  set_variable(*target.slot, std::move(value));
}

void ScriptEvaluator::visit_if(const Node& node) {
  const std::vector<Node>& c = node.children();
  if (c.empty()) return;
  // With five children and else_start 3, children 1 and 2 run when true, 3 and 4 when false;
  // without else_start the else range is empty.
  const std::size_t else_start = std::min(node.if_data().else_start.value_or(c.size()), c.size());
  if (eval_bool(c[0], "if condition")) {
    run_statements(c, 1, else_start);
  } else {
    run_statements(c, else_start, c.size());
  }
}

void ScriptEvaluator::visit_for(const Node& node) {
  // A local copy, so a body that reassigns the source array does not disturb the iteration.
  const std::vector<Value> elements = eval_array_or_empty(node.operand());
  const VarData& var = node.var_data();
  if (!var.slot) throw CvError::value_not_set("Loop variable not indexed");
  for (const Value& element : elements) {
    count_operation();
    set_variable(*var.slot, element);
    run_statements(node.children(), 0, node.children().size());
  }
}

}  // namespace corvane
