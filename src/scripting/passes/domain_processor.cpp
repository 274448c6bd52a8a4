#include "scripting/passes/domain_processor.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "scripting/evaluators/comparison_rule.hpp"
#include "scripting/nodes/node.hpp"
#include "utils/internal_fault.hpp"

namespace corvane {
namespace {

// Folds from the right: the last operand's value first, each earlier one's as x op acc.
Domain fold(NodeKind kind, std::vector<Domain> values, DomainScope& scope) {
  if (values.empty()) return Domain::any(scope);
  Domain acc = std::move(values.back());
  for (std::size_t i = values.size() - 1; i-- > 0;) acc = combine(kind, values[i], acc, scope);
  return acc;
}

// Decided when both sides are constants, which the evaluators compute alike on every path. A
// difference whose symbols cancel is no such decision: a path's rounding may take it either
// way, so both branches are followed and the comparison carries its shape instead.
Decision decide(NodeKind kind, const std::vector<Domain>& values) {
  if (values.size() < 2 || !values[0].exact() || !values[1].exact()) return Decision::Open;
  return comparison_holds(kind, *values[0].exact(), *values[1].exact()) ? Decision::AlwaysTrue : Decision::AlwaysFalse;
}

Decision combine_decisions(NodeKind kind, const std::vector<Decision>& d) {
  using enum Decision;
  if (kind == NodeKind::Not) {
    if (d.empty()) return Open;
    return d.back() == AlwaysTrue ? AlwaysFalse : d.back() == AlwaysFalse ? AlwaysTrue : Open;
  }
  if (d.size() < 2) {
    const Decision only = d.empty() ? Open : d.back();
    if (kind == NodeKind::And) return only == AlwaysFalse ? AlwaysFalse : Open;
    return only == AlwaysTrue ? AlwaysTrue : Open;
  }
  const Decision a = d[d.size() - 2];
  const Decision b = d.back();
  if (kind == NodeKind::And) {
    if (a == AlwaysTrue && b == AlwaysTrue) return AlwaysTrue;
    return a == AlwaysFalse || b == AlwaysFalse ? AlwaysFalse : Open;
  }
  if (a == AlwaysTrue || b == AlwaysTrue) return AlwaysTrue;
  return a == AlwaysFalse && b == AlwaysFalse ? AlwaysFalse : Open;
}

// Every slot the statements may change, and the loop variables inside them: a superset of
// what they assign, so that nothing they change passes for what it was.
void collect_slots(const Node& node, std::vector<std::size_t>& slots) {
  for_each_node(node, [&](const Node& n) {
    if ((n.kind() == NodeKind::Variable || n.kind() == NodeKind::For) && n.var_data().slot) {
      slots.push_back(*n.var_data().slot);
    }
  });
}

}  // namespace

DomainProcessor::DomainProcessor(std::size_t variable_count) : domains_(variable_count, Domain::constant(0.0)) {}

std::vector<Domain> DomainProcessor::take_values(std::size_t from) {
  const auto first = value_stack_.begin() + static_cast<std::ptrdiff_t>(std::min(from, value_stack_.size()));
  std::vector<Domain> values(std::make_move_iterator(first), std::make_move_iterator(value_stack_.end()));
  value_stack_.erase(first, value_stack_.end());
  return values;
}

void DomainProcessor::drop_values(std::size_t from) {
  value_stack_.erase(value_stack_.begin() + static_cast<std::ptrdiff_t>(std::min(from, value_stack_.size())),
                     value_stack_.end());
}

std::vector<Decision> DomainProcessor::take_decisions(std::size_t from) {
  std::vector<Decision> decisions(
      decision_stack_.begin() + static_cast<std::ptrdiff_t>(std::min(from, decision_stack_.size())),
      decision_stack_.end());
  decision_stack_.resize(std::min(from, decision_stack_.size()));
  return decisions;
}

void DomainProcessor::visit_children(Node& node) {
  for (Node& child : node.children_mut()) visit(child);
}

// Every kind is named, so that a new one draws the compiler's warning here rather than
// passing for one of these.
void DomainProcessor::visit(Node& node) {
  switch (node.kind()) {
    case NodeKind::Block: visit_children(node); return;
    case NodeKind::Variable: visit_variable(node); return;
    case NodeKind::Constant: value_stack_.push_back(Domain::constant(node.value())); return;
    case NodeKind::String:
    case NodeKind::Spot:
    case NodeKind::Df:
    case NodeKind::RateIndex: value_stack_.push_back(Domain::any(scope_)); return;
    case NodeKind::Assign: visit_assign(node); return;
    case NodeKind::Add:
    case NodeKind::Sub:
    case NodeKind::Mul:
    case NodeKind::Div:
    case NodeKind::Pow:
    case NodeKind::Min:
    case NodeKind::Max: visit_folded(node); return;
    case NodeKind::Exp:
    case NodeKind::Log:
    case NodeKind::Neg: visit_unary(node); return;
    case NodeKind::Index: visit_index(node); return;
    case NodeKind::For: visit_for(node); return;
    case NodeKind::True: decision_stack_.push_back(Decision::AlwaysTrue); return;
    case NodeKind::False: decision_stack_.push_back(Decision::AlwaysFalse); return;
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
    // A statistic is no value of its operand: the mean and the deviation of one array are
    // two numbers, which one symbol would make equal.
    case NodeKind::Append:
    case NodeKind::Mean:
    case NodeKind::Std:
    case NodeKind::Fif:
    case NodeKind::Cvg:
    case NodeKind::Pays:
    case NodeKind::Range:
    case NodeKind::Array: visit_unknown_result(node); return;
  }
}

void DomainProcessor::visit_variable(const Node& node) {
  const auto& slot = node.var_data().slot;
  if (in_target_) {
    if (slot) target_slot_ = *slot;
    return;
  }
  value_stack_.push_back(slot && *slot < domains_.size() ? domains_[*slot] : Domain::any(scope_));
}

void DomainProcessor::visit_assign(Node& node) {
  const std::size_t values_before = value_stack_.size();
  std::vector<Node>& children = node.children_mut();
  if (children.size() < 2) return;
  // A target without a slot stores nothing, rather than into the previous target.
  target_slot_ = domains_.size();
  in_target_ = true;
  visit(children[0]);
  in_target_ = false;
  const std::size_t slot = target_slot_;
  const std::size_t before_value = value_stack_.size();
  visit(children[1]);
  std::vector<Domain> values = take_values(before_value);
  if (slot < domains_.size()) domains_[slot] = values.empty() ? Domain::any(scope_) : std::move(values.back());
  drop_values(values_before);
}

void DomainProcessor::visit_folded(Node& node) {
  const std::size_t values_before = value_stack_.size();
  visit_children(node);
  Domain result = fold(node.kind(), take_values(values_before), scope_);
  value_stack_.push_back(std::move(result));
}

void DomainProcessor::visit_unary(Node& node) {
  const std::size_t values_before = value_stack_.size();
  visit_children(node);
  const std::vector<Domain> values = take_values(values_before);
  value_stack_.push_back(values.empty() ? Domain::any(scope_) : apply(node.kind(), values.back(), scope_));
}

void DomainProcessor::visit_index(Node& node) {
  const std::size_t values_before = value_stack_.size();
  visit_children(node);
  visit(node.operand());
  drop_values(values_before);
  value_stack_.push_back(Domain::any(scope_));
}

void DomainProcessor::forget(const std::vector<std::size_t>& slots) {
  for (std::size_t s : slots) {
    if (s < domains_.size()) domains_[s] = Domain::any(scope_);
  }
}

void DomainProcessor::visit_for(Node& node) {
  const std::size_t values_before = value_stack_.size();
  const std::size_t decisions_before = decision_stack_.size();
  visit(node.operand());
  drop_values(values_before);
  // The body runs any number of times: what it may change is unknown before, during
  // and after the loop, the loop variable included.
  std::vector<std::size_t> changed;
  collect_slots(node, changed);
  forget(changed);
  visit_children(node);
  forget(changed);
  drop_values(values_before);
  take_decisions(decisions_before);
  value_stack_.push_back(Domain::any(scope_));
}

void DomainProcessor::visit_comparison(Node& node) {
  const std::size_t values_before = value_stack_.size();
  const std::size_t decisions_before = decision_stack_.size();
  visit_children(node);
  const std::vector<Domain> values = take_values(values_before);
  const Decision decision = decide(node.kind(), values);
  // The difference is the first child, compared with the constant 0.
  if (smoothed_difference(node) != nullptr && !values.empty()) {
    if (const std::optional<double> fixed = fixed_difference(values.front())) node.set_fixed_difference(*fixed);
  }
  take_decisions(decisions_before);
  decision_stack_.push_back(decision);
  value_stack_.push_back(Domain::any(scope_));
}

void DomainProcessor::visit_logic(Node& node) {
  const std::size_t values_before = value_stack_.size();
  const std::size_t decisions_before = decision_stack_.size();
  visit_children(node);
  const Decision decision = combine_decisions(node.kind(), take_decisions(decisions_before));
  drop_values(values_before);
  decision_stack_.push_back(decision);
}

void DomainProcessor::visit_if(Node& node) {
  const std::size_t values_before = value_stack_.size();
  const std::size_t decisions_before = decision_stack_.size();
  visit_branches(node);
  drop_values(values_before);
  take_decisions(decisions_before);
}

// Fif, Cvg, Pays, Range, Array and the array operations: a value the pass does not follow.
void DomainProcessor::visit_unknown_result(Node& node) {
  const std::size_t values_before = value_stack_.size();
  visit_children(node);
  drop_values(values_before);
  value_stack_.push_back(Domain::any(scope_));
}

// Decides the condition, then follows the branch it takes, or both when it is open: each
// branch from what held before the if, and after it what both leave alike.
void DomainProcessor::visit_branches(Node& node) {
  std::vector<Node>& children = node.if_children();
  if (children.empty()) return;
  const std::size_t decisions_before = decision_stack_.size();
  visit(children[0]);
  const std::vector<Decision> decisions = take_decisions(decisions_before);
  const Decision decision = decisions.empty() ? Decision::Open : decisions.back();
  decisions_taken_.push_back(decision);
  const std::size_t else_start = std::min(node.if_data().else_start.value_or(children.size()), children.size());
  const auto visit_range = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) visit(children[i]);
  };
  if (decision == Decision::AlwaysTrue) {
    visit_range(1, else_start);
    return;
  }
  if (decision == Decision::AlwaysFalse) {
    visit_range(else_start, children.size());
    return;
  }
  std::vector<std::size_t> slots;
  for (std::size_t i = 1; i < children.size(); ++i) collect_slots(children[i], slots);
  std::sort(slots.begin(), slots.end());
  slots.erase(std::unique(slots.begin(), slots.end()), slots.end());
  std::erase_if(slots, [&](std::size_t s) { return s >= domains_.size(); });
  std::vector<Domain> before;
  before.reserve(slots.size());
  for (std::size_t s : slots) before.push_back(domains_[s]);
  visit_range(1, else_start);
  std::vector<Domain> then_result;
  then_result.reserve(slots.size());
  for (std::size_t i = 0; i < slots.size(); ++i) then_result.push_back(std::exchange(domains_[slots[i]], before[i]));
  visit_range(else_start, children.size());
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (!(then_result[i] == domains_[slots[i]])) domains_[slots[i]] = Domain::any(scope_);
  }
}

}  // namespace corvane
