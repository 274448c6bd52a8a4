/*
 * Runs the array steps of a script: append, mean and standard deviation, indexing, ranges and
 * array literals. Append changes a variable's slot in place and pushes nothing, while the others
 * push one result. What append, ranges and literals build is charged through count_elements, and
 * append and literals also hold the result to limits_.array_nesting.
 */
#include "scripting/evaluators/evaluator.hpp"

#include <cstdint>
#include <string>
#include <utility>

#include "scripting/data/script_positions.hpp"
#include "scripting/nodes/node.hpp"
#include "scripting/evaluators/recorded.hpp"
#include "utils/cv_error.hpp"

namespace corvane {

void ScriptEvaluator::visit_append(const Node& node) {
  const std::vector<Node>& c = node.children();
  if (c.size() < 2 || c[0].kind() != NodeKind::Variable) throw CvError::evaluation("Invalid append target");
  const VarData& target = c[0].var_data();
  if (!target.slot) throw CvError::value_not_set("Variable " + target.name + " not indexed");
  Value element = eval_value(c[1], "append to ", target.name);
  if (*target.slot >= variables_.size()) variables_.resize(*target.slot + 1);
  // Bound only after the resize, which can reallocate variables_ and would leave an earlier
  // reference dangling.
  Value& slot = variables_[*target.slot];
  if (slot.kind() != Value::Kind::Array && slot.kind() != Value::Kind::Empty) {
    throw CvError::evaluation("Append on non-array");
  }
  count_elements(1 + element.element_count());
  // The element sits one level inside the target: with a limit of 2, an element of nesting 1
  // passes and one of nesting 2 throws. An Empty slot becomes an array only after these checks, so
  // a failed append leaves it Empty.
  if (element.nesting() + 1 > limits_.array_nesting) {
    throw CvError::evaluation("array nesting exceeds the limit of " + std::to_string(limits_.array_nesting) + " levels");
  }
  if (slot.kind() == Value::Kind::Empty) {
    slot = Value::array({});
  }
  slot.append(std::move(element));
}

std::string ScriptEvaluator::empty_statistic_message(NodeKind kind) const {
  return kind == NodeKind::Mean ? "mean of empty array" : "std of empty array";
}

void ScriptEvaluator::visit_statistic(const Node& node) {
  // Must outlive numbers, which holds pointers into it. Elements that are not numbers are skipped
  // and do not count towards n.
  const std::vector<Value> elements = eval_array_or_empty(node.children().at(0));
  std::vector<const Dual*> numbers;
  for (const Value& e : elements) {
    if (e.is_number()) numbers.push_back(&e.as_number());
  }
  if (numbers.empty()) throw CvError::evaluation(empty_statistic_message(node.kind()));
  const double n = static_cast<double>(numbers.size());
  Dual sum = Dual::constant(0.0);
  for (const Dual* x : numbers) sum = recorded(sum + *x, sum, *x);
  const Dual mean = recorded(sum / n, sum);
  if (node.kind() == NodeKind::Mean) {
    push_number(mean);
    return;
  }
  // The divisor is n, not n - 1: for 1 and 3 the mean is 2, the squares add up to 2, and the
  // result is sqrt(2 / 2) = 1.
  Dual squares = Dual::constant(0.0);
  for (const Dual* x : numbers) squares = recorded(squares + (*x - mean) * (*x - mean), squares, *x, mean);
  push_number(recorded(sqrt(squares / n), squares));
}

void ScriptEvaluator::visit_index(const Node& node) {
  const std::vector<Value> elements = eval_array_or_empty(node.children().at(0));
  const Dual index = eval_number(node.operand(), "array index");
  const Value& element = elements[array_position(index.value(), elements.size())];
  // An element that was never set reads as an empty array instead of passing Empty on.
  push(element.kind() == Value::Kind::Empty ? Value::array({}) : element);
}

ScriptEvaluator::RangeElements ScriptEvaluator::range_elements(const Node& node) {
  const std::uint64_t a = range_bound(eval_number(node.children().at(0), "range").value());
  const std::uint64_t b = range_bound(eval_number(node.children().at(1), "range").value());
  // Tested before the unsigned subtraction, which would wrap. A reversed range is empty and
  // charges nothing, while 2 to 5 gives 5 - 2 + 1 = 4 elements.
  if (b < a) return {a, 0};
  // Both bounds lie in [0, 2^63 - 1], so b - a + 1 fits.
  const std::uint64_t n = b - a + 1;
  if (n > limits_.range_count) {
    throw CvError::evaluation("range exceeds the limit of " + std::to_string(limits_.range_count) + " elements");
  }
  // Charged before visit_range reserves memory, so a range over a limit fails without allocating.
  count_elements(n);
  return {a, n};
}

void ScriptEvaluator::visit_range(const Node& node) {
  const RangeElements range = range_elements(node);
  std::vector<Value> elements;
  elements.reserve(range.count);
  for (std::uint64_t k = 0; k < range.count; ++k) elements.push_back(Value::number(range.element(k)));
  push(Value::array(std::move(elements)));
}

void ScriptEvaluator::visit_array(const Node& node) {
  std::vector<Value> elements;
  elements.reserve(node.children().size());
  for (const Node& child : node.children()) {
    elements.push_back(eval_value(child, "array element"));
    // Charges this level only; a nested literal charges its own elements when it is evaluated.
    count_elements(1);
  }
  push(checked_array(std::move(elements)));
}

}  // namespace corvane
