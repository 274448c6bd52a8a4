/*
 * Runs a script's events in order as a stack machine. Each event's root goes to walk(), which
 * dispatches on the node kind; a step gets its operands through eval_value, eval_number or
 * eval_bool, which walk a child and take the value it left on top of the stack. These helpers note
 * the heights of the value and truth stacks first and cut back to them on success, so leftovers
 * don't reach the next operator. Variables last from event to event, so reset() has to come
 * between paths; clear_run() keeps payments and counts, for running the same path again.
 */
#include "scripting/evaluators/evaluator.hpp"

#include <map>
#include <string>

#include "scripting/nodes/event.hpp"
#include "scripting/nodes/node.hpp"
#include "utils/cv_error.hpp"
#include "utils/internal_fault.hpp"

namespace corvane {

ScriptEvaluator::ScriptEvaluator(std::size_t variable_count) : variables_(variable_count) {
  // Deep enough for ordinary expressions, so a path rarely grows it, and small enough to
  // come from the allocator's fast per-thread cache.
  stack_.reserve(16);
}

void ScriptEvaluator::clear_run() {
  // Emptied one by one instead of clearing the vector, so that the slots stay, those added by
  // set_variable included.
  for (Value& v : variables_) v = Value();
  stack_.clear();
  truths_.clear();
  event_index_ = 0;
  event_date_ = Date();
}

void ScriptEvaluator::reset() {
  clear_run();
  retracing_ = false;
  captured_.reset();
  recorded_.clear();
  operations_ = 0;
  elements_ = 0;
  // Comes after the counts are zeroed, because the cap depends on the elements counted so far.
  update_operation_cap();
}

std::string ScriptEvaluator::variable_name(std::size_t slot) const {
  // Without a table, or with an empty name, messages fall back to the slot number, as in "in slot
  // 2".
  if (names_ != nullptr && slot < names_->size() && !(*names_)[slot].empty()) return (*names_)[slot];
  return "in slot " + std::to_string(slot);
}

std::map<std::string, Value> ScriptEvaluator::visit_events(const EventStream& events,
                                                           const std::vector<std::string>& variable_names) {
  run_events(events, variable_names);
  std::map<std::string, Value> result;
  for (std::size_t slot = 0; slot < variable_names.size() && slot < variables_.size(); ++slot) {
    // The shorter of the two lists ends the loop, and emplace keeps the first value when two slots
    // share a name.
    result.emplace(variable_names[slot], variables_[slot]);
  }
  return result;
}

void ScriptEvaluator::run_events(const EventStream& events, const std::vector<std::string>& variable_names) {
  run_once(events, variable_names);
}

void ScriptEvaluator::run_once(const EventStream& events, const std::vector<std::string>& variable_names,
                               std::size_t first_event) {
  names_ = &variable_names;
  const std::vector<Event>& list = events.events();
  for (std::size_t k = first_event; k < list.size(); ++k) {
    // Index and date are set before begin_event, so that the hook and the event's steps see the
    // event being run.
    event_index_ = k;
    event_date_ = list[k].date;
    begin_event(k);
    try {
      run_statement(list[k].root);
    } catch (const CvError& e) {
      throw CvError::context("evaluating script event " + std::to_string(k) + " dated " + list[k].date.to_string(), e);
    }
  }
}

void ScriptEvaluator::set_variable(std::size_t slot, Value value) {
  // Grows on demand: slot 5 on three variables makes six, with slots 3 and 4 Empty. Growing can
  // move the values, so references into variables() may not outlive this call.
  if (slot >= variables_.size()) variables_.resize(slot + 1);
  variables_[slot] = std::move(value);
}

void ScriptEvaluator::run_statement(const Node& statement) {
  // Restores heights instead of clearing the stacks because statements nest: those of a Block run
  // through here too, and must not drop what an enclosing step still holds.
  const std::size_t values = stack_.size();
  const std::size_t truths = truth_count();
  walk(statement);
  drop_values(values);
  drop_truths(truths);
}

void ScriptEvaluator::run_statements(const std::vector<Node>& statements, std::size_t from, std::size_t to) {
  // A `to` past the end is clamped, and `from` at or above `to` runs nothing.
  for (std::size_t i = from; i < to && i < statements.size(); ++i) run_statement(statements[i]);
}

Value ScriptEvaluator::eval_value(const Node& node, std::string_view user, std::string_view detail) {
  const std::size_t values = stack_.size();
  const std::size_t truths = truth_count();
  walk(node);
  if (stack_.size() > values) {
    // Moved out before the drop, which destroys the stack entry. Only the top value is used;
    // anything beneath it that the operand left is discarded.
    Value v = std::move(stack_.back());
    drop_values(values);
    drop_truths(truths);
    return v;
  }
  throw_no_value(truths, user, detail);
}

void ScriptEvaluator::throw_no_value(std::size_t truths, std::string_view user, std::string_view detail) const {
  // A higher truth count means the operand put its result on the truth stack, which deserves a
  // clearer message than having no value at all.
  if (truth_count() > truths) {
    throw CvError::evaluation(std::string(user) + std::string(detail) +
                              " received a smoothed truth value, which only if, and, or and not take");
  }
  throw CvError::evaluation(std::string(user) + std::string(detail) + " received no value");
}

Dual ScriptEvaluator::eval_number(const Node& node, std::string_view user) {
  // Read in place: most operands are numbers, and moving each through a Value costs more
  // than the arithmetic it feeds.
  const std::size_t values = stack_.size();
  const std::size_t truths = truth_count();
  walk(node);
  if (stack_.size() <= values) throw_no_value(truths, user, {});
  const Value& top = stack_.back();
  if (!top.is_number()) {
    // Copied first, since dropping the values destroys what `top` refers to; the number below is
    // copied out for the same reason.
    const Value::Kind kind = top.kind();
    drop_values(values);
    drop_truths(truths);
    throw CvError::evaluation(std::string(user) + " expects a number, got " + std::string(describe(kind)));
  }
  Dual x = top.as_number();
  drop_values(values);
  drop_truths(truths);
  return x;
}

bool ScriptEvaluator::eval_bool(const Node& node, std::string_view user) {
  Value v = eval_value(node, user);
  // Numbers aren't converted: a 1 where a truth value belongs is an error.
  if (v.kind() != Value::Kind::Bool) {
    throw CvError::evaluation(std::string(user) + " expects a truth value, got " + std::string(describe(v.kind())));
  }
  return v.as_bool();
}

std::vector<Value> ScriptEvaluator::eval_array_or_empty(const Node& node) {
  const std::size_t values = stack_.size();
  const std::size_t truths = truth_count();
  walk(node);
  std::vector<Value> elements;
  // Anything but an array reads as the empty array, as a missing one always has.
  if (stack_.size() > values && stack_.back().kind() == Value::Kind::Array) elements = stack_.back().elements();
  drop_values(values);
  drop_truths(truths);
  return elements;
}

void ScriptEvaluator::const_visit(const Node& node) { walk(node); }

void ScriptEvaluator::walk(const Node& node) {
  // Program 0 means the node has none. When run_program returns false it has changed nothing, so
  // the walk below starts from the same state. When it succeeds, the return skips count_operation,
  // because the program has counted its own operations.
  if (programs_ != nullptr && node.program() != 0 && run_program(node.program())) return;
  // Counted before the dispatch, so a node costs its step even when it then fails, and a Block
  // costs one besides its statements.
  count_operation();
  // A node kind without a case here would do nothing and leave no value, so a new kind needs its
  // own entry.
  switch (node.kind()) {
    case NodeKind::Block: run_statements(node.children(), 0, node.children().size()); return;
    case NodeKind::Variable: visit_variable(node); return;
    case NodeKind::Constant: push_number(Dual::constant(node.value())); return;
    case NodeKind::String: push(Value::string(node.text())); return;
    case NodeKind::Spot:
    case NodeKind::Df:
    case NodeKind::RateIndex: visit_market(node); return;
    case NodeKind::Pays: visit_pays(node); return;
    case NodeKind::Add:
    case NodeKind::Sub:
    case NodeKind::Mul:
    case NodeKind::Div:
    case NodeKind::Pow: visit_arithmetic(node); return;
    case NodeKind::Min:
    case NodeKind::Max: visit_min_max(node); return;
    case NodeKind::Exp:
    case NodeKind::Log:
    case NodeKind::Neg: visit_unary(node); return;
    case NodeKind::Fif: visit_fif(node); return;
    case NodeKind::Cvg: visit_cvg(node); return;
    case NodeKind::Assign: visit_assign(node); return;
    case NodeKind::Append: visit_append(node); return;
    case NodeKind::Mean:
    case NodeKind::Std: visit_statistic(node); return;
    case NodeKind::Index: visit_index(node); return;
    case NodeKind::True:
    case NodeKind::False: visit_truth_literal(node); return;
    case NodeKind::Equal:
    case NodeKind::NotEqual:
    case NodeKind::Superior:
    case NodeKind::SuperiorOrEqual:
    case NodeKind::Inferior:
    case NodeKind::InferiorOrEqual: visit_comparison(node); return;
    case NodeKind::And:
    case NodeKind::Or:
    case NodeKind::Not: visit_logic(node); return;
    case NodeKind::If: visit_if(node); return;
    case NodeKind::For: visit_for(node); return;
    case NodeKind::Range: visit_range(node); return;
    case NodeKind::Array: visit_array(node); return;
  }
}

// Returns the fault instead of throwing it; the throw is left to the caller.
InternalFault ScriptEvaluator::not_this_step(const Node& node, std::string_view step) {
  return InternalFault("a " + std::string(name(node.kind())) + " node is not " + std::string(step));
}

}  // namespace corvane
