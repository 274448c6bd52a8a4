/*
 * Evaluates variable reads, arithmetic, min and max, functions of one number, the smoothed
 * condition, comparisons and logic. Each visit method evaluates its operands from left to right,
 * which fixes which failure is reported first, and pushes one result. Numbers travel as Dual, and
 * computed ones go through recorded() together with the operands they depend on. Comparisons keep
 * only plain values, so no derivative passes through a truth value.
 */
#include "scripting/evaluators/evaluator.hpp"

#include <cmath>
#include <optional>
#include <string>

#include "scripting/nodes/node.hpp"
#include "scripting/evaluators/comparison_rule.hpp"
#include "scripting/evaluators/recorded.hpp"
#include "utils/cv_error.hpp"
#include "utils/internal_fault.hpp"

namespace corvane {

void ScriptEvaluator::visit_variable(const Node& node) { push(variable_value(node)); }

// Counts the operation itself, which visit_variable does not do, and hands back the value without
// pushing it. The reference points into variables_ and is good only until that vector is resized
// or the slot is overwritten.
const Value& ScriptEvaluator::read_variable(const Node& node) {
  count_operation();
  return variable_value(node);
}

const Value& ScriptEvaluator::variable_value(const Node& node) {
  const VarData& var = node.var_data();
  if (!var.slot) throw CvError::value_not_set("Variable " + var.name + " not indexed");
  // A slot beyond the end and an Empty slot mean the same: the variable has not been set on this
  // path.
  if (*var.slot >= variables_.size() || variables_[*var.slot].kind() == Value::Kind::Empty) {
    throw CvError::value_not_set("Variable " + var.name + " not initialized");
  }
  const Value& value = variables_[*var.slot];
  // Reading an array is charged for its elements, so repeated reads of a large array use up the
  // element limit and the work allowance.
  count_elements(value.element_count());
  return value;
}

void ScriptEvaluator::visit_arithmetic(const Node& node) {
  const std::string_view op = name(node.kind());
  const Dual a = eval_number(node.children().at(0), op);
  const Dual b = eval_number(node.children().at(1), op);
  switch (node.kind()) {
    case NodeKind::Add: push_number(recorded(a + b, a, b)); return;
    case NodeKind::Sub: push_number(recorded(a - b, a, b)); return;
    case NodeKind::Mul: push_number(recorded(a * b, a, b)); return;
    case NodeKind::Div: push_number(recorded(a / b, a, b)); return;
    case NodeKind::Pow: push_number(recorded(pow(a, b), a, b)); return;
    default: throw not_this_step(node, "an arithmetic operator");
  }
}

void ScriptEvaluator::visit_min_max(const Node& node) {
  const bool is_min = node.kind() == NodeKind::Min;
  const std::string_view op = is_min ? "min" : "max";
  const std::vector<Node>& c = node.children();
  // The two-argument form leaves the choice to take_first, which follows the same tie rule as the
  // loop below, so both forms pick the same argument.
  if (node.splits() && c.size() == 2) {
    const Dual a = eval_number(c[0], op);
    const Dual b = eval_number(c[1], op);
    push_number(take_first(node, a, b) ? a : b);
    return;
  }
  // Over every argument; on a tie the earlier one stays, derivatives and all.
  std::optional<Dual> best;
  for (const Node& child : c) {
    Dual x = eval_number(child, op);
    // The comparison is strict, so max(2, 5, 5) moves from 2 to the first 5 and stays there. The
    // winner is copied whole and not recorded as a new operation.
    if (!best || (is_min ? x.value() < best->value() : x.value() > best->value())) best = x;
  }
  if (!best) throw CvError::evaluation(std::string(op) + " received no arguments");
  push_number(*best);
}

// Written as a negation so that a tie returns true: for min(3, 3), 3 < 3 is false and a is taken.
// A NaN on either side also makes the comparison false and keeps a.
bool ScriptEvaluator::take_first(const Node& node, const Dual& a, const Dual& b) {
  return node.kind() == NodeKind::Min ? !(b.value() < a.value()) : !(b.value() > a.value());
}

void ScriptEvaluator::visit_unary(const Node& node) {
  switch (node.kind()) {
    case NodeKind::Exp: {
      const Dual x = eval_number(node.children().at(0), "exp");
      push_number(recorded(exp(x), x));
      return;
    }
    case NodeKind::Log: {
      const Dual x = eval_number(node.children().at(0), "ln");
      push_number(recorded(log(x), x));
      return;
    }
    case NodeKind::Neg: {
      const Dual x = eval_number(node.children().at(0), "negation");
      push_number(recorded(-x, x));
      return;
    }
    default: throw not_this_step(node, "a function of one number");
  }
}

void ScriptEvaluator::visit_fif(const Node& node) {
  const std::vector<Node>& c = node.children();
  const Dual x = eval_number(c.at(0), "fif");
  const Dual a = eval_number(c.at(1), "fif");
  const Dual b = eval_number(c.at(2), "fif");
  const Dual eps = eval_number(c.at(3), "fif");
  push_number(smoothed_step(x, a, b, eps));
}

// a above the band of width eps centred on zero, b below it, the straight line between
// them inside it.
Dual ScriptEvaluator::smoothed_step(const Dual& x, const Dual& a, const Dual& b, const Dual& eps) {
  // Shifts the band to start at 0. With eps = 2, x = 0.5, a = 1 and b = 0, t is 1.5, inside the
  // band, and the line gives 0 + 1 * (0.5 + 1) / 2 = 0.75. Outside the band the result is a or b
  // itself, with no dependence on x or eps.
  const double t = x.value() + eps.value() / 2.0;
  if (t > eps.value()) return a;
  if (t < 0.0) return b;
  return recorded(b + (a - b) * (x + eps * 0.5) / eps, a, b, x, eps);
}

void ScriptEvaluator::visit_truth_literal(const Node& node) { push(Value::boolean(node.kind() == NodeKind::True)); }

void ScriptEvaluator::visit_comparison(const Node& node) { push(Value::boolean(comparison_holds(node))); }

bool ScriptEvaluator::comparison_holds(const Node& node) {
  const std::string_view op = name(node.kind());
  const double a = eval_number(node.children().at(0), op).value();
  const double b = eval_number(node.children().at(1), op).value();
  // The qualification is needed: inside the class the plain name finds this member, which hides
  // the free function.
  return corvane::comparison_holds(node.kind(), a, b);
}

void ScriptEvaluator::visit_logic(const Node& node) {
  const std::string_view op = name(node.kind());
  // Not has a single operand, so it must leave before the second child is read.
  if (node.kind() == NodeKind::Not) {
    push(Value::boolean(!eval_bool(node.children().at(0), op)));
    return;
  }
  // Both sides always run: a failing right side fails the condition.
  const bool a = eval_bool(node.children().at(0), op);
  const bool b = eval_bool(node.children().at(1), op);
  push(Value::boolean(node.kind() == NodeKind::And ? (a && b) : (a || b)));
}

}  // namespace corvane
