#include "scripting/evaluators/evaluator.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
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
  Value value = eval_value(c[1], "assignment to ", target.name);
  set_variable(*target.slot, std::move(value));
}

void ScriptEvaluator::visit_if(const Node& node) {
  const std::vector<Node>& c = node.children();
  if (c.empty()) return;
  const std::size_t else_start = std::min(node.if_data().else_start.value_or(c.size()), c.size());
  if (eval_bool(c[0], "if condition")) {
    run_statements(c, 1, else_start);
  } else {
    run_statements(c, else_start, c.size());
  }
}

void ScriptEvaluator::visit_for(const Node& node) {
  if (node.operand().kind() == NodeKind::Range) {
    walk_range_loop(node);
    return;
  }
  // An array is walked as it stood when the loop began, whatever the rounds do to the
  // variable that holds it.
  const std::vector<Value> elements = eval_array_or_empty(node.operand());
  const VarData& var = node.var_data();
  if (!var.slot) throw CvError::value_not_set("Loop variable not indexed");
  for (const Value& element : elements) {
    count_operation();
    set_variable(*var.slot, element);
    run_statements(node.children(), 0, node.children().size());
  }
}

// The rounds over range(a, b) take its numbers one by one instead of building its array
// first: built on every path, a range of 100,000 numbers cost more than the rounds it fed,
// most of it in fresh memory. The range node still counts as walked, its bounds and
// elements are checked and counted as when it is built, and each round counts and sets the
// loop variable as a round over an array does.
void ScriptEvaluator::walk_range_loop(const Node& node) {
  count_operation();
  const RangeElements range = range_elements(node.operand());
  const VarData& var = node.var_data();
  if (!var.slot) throw CvError::value_not_set("Loop variable not indexed");
  const std::size_t slot = *var.slot;
  if (range.count > 0 && slot >= variables_.size()) variables_.resize(slot + 1);
  for (std::uint64_t k = 0; k < range.count; ++k) {
    count_operation();
    variables_[slot].set_number(range.element(k));
    run_statements(node.children(), 0, node.children().size());
  }
}

}  // namespace corvane
