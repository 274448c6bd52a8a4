#include "scripting/visitors/domain_processor.hpp"

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "scripting/nodes/node.hpp"
#include "utils/internal_fault.hpp"

namespace corvane {
namespace {

constexpr double kEpsilon = std::numeric_limits<double>::epsilon();

double combine(NodeKind kind, double x, double acc) {
  switch (kind) {
    case NodeKind::Add: return x + acc;
    case NodeKind::Sub: return x - acc;
    case NodeKind::Mul: return x * acc;
    case NodeKind::Div: return x / acc;
    case NodeKind::Min: return std::fmin(x, acc);
    case NodeKind::Max: return std::fmax(x, acc);
    case NodeKind::Pow: return std::pow(x, acc);
    default: throw InternalFault("no constant folding for a " + std::string(name(kind)) + " node");
  }
}

// Folds from the right: the last operand's value first, each earlier one as x op acc.
Domain fold(NodeKind kind, const std::vector<Domain>& values) {
  if (values.empty()) return Domain::any();
  Domain acc = values.back();
  for (std::size_t i = values.size() - 1; i-- > 0;) {
    acc = values[i].known && acc.known ? Domain::of(combine(kind, values[i].value, acc.value)) : Domain::any();
  }
  return acc;
}

Decision decide(NodeKind kind, const std::vector<Domain>& values) {
  if (values.size() < 2 || !values[0].known || !values[1].known) return Decision::Open;
  const double d = values[0].value - values[1].value;
  if (std::isnan(d)) return Decision::AlwaysFalse;
  bool holds = false;
  switch (kind) {
    case NodeKind::Equal: holds = std::fabs(d) < kEpsilon; break;
    case NodeKind::NotEqual: holds = std::fabs(d) >= kEpsilon; break;
    case NodeKind::Superior: holds = d > 0; break;
    case NodeKind::SuperiorOrEqual: holds = d >= 0; break;
    case NodeKind::Inferior: holds = d < 0; break;
    case NodeKind::InferiorOrEqual: holds = d <= 0; break;
    default: throw InternalFault("a " + std::string(name(kind)) + " node is no comparison");
  }
  return holds ? Decision::AlwaysTrue : Decision::AlwaysFalse;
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

// Every slot a loop body may change, and the loop variables inside it: a superset of
// what the body assigns, so that nothing changed by a later round passes as known.
void collect_slots(const Node& node, std::vector<std::size_t>& slots) {
  if (node.kind() == NodeKind::Variable || node.kind() == NodeKind::For) {
    if (node.var_data().slot) slots.push_back(*node.var_data().slot);
  }
  for (const Node& child : node.children()) collect_slots(child, slots);
  if (node.kind() == NodeKind::Index || node.kind() == NodeKind::For) collect_slots(node.operand(), slots);
}

}  // namespace

DomainProcessor::DomainProcessor(std::size_t variable_count) : domains_(variable_count, Domain::of(0.0)) {}

std::vector<Domain> DomainProcessor::take_values(std::size_t from) {
  std::vector<Domain> values(value_stack_.begin() + static_cast<std::ptrdiff_t>(std::min(from, value_stack_.size())),
                             value_stack_.end());
  value_stack_.resize(std::min(from, value_stack_.size()));
  return values;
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
    case NodeKind::Constant: value_stack_.push_back(Domain::of(node.value())); return;
    case NodeKind::String:
    case NodeKind::Spot:
    case NodeKind::Df:
    case NodeKind::RateIndex: value_stack_.push_back(Domain::any()); return;
    case NodeKind::Assign: visit_assign(node); return;
    case NodeKind::Add:
    case NodeKind::Sub:
    case NodeKind::Mul:
    case NodeKind::Div:
    case NodeKind::Min:
    case NodeKind::Max:
    case NodeKind::Pow: visit_folded(node); return;
    case NodeKind::Append:
    case NodeKind::Mean:
    case NodeKind::Std: visit_collection(node); return;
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
  value_stack_.push_back(slot && *slot < domains_.size() ? domains_[*slot] : Domain::any());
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
  const std::vector<Domain> values = take_values(before_value);
  if (slot < domains_.size()) domains_[slot] = values.empty() ? Domain::any() : values.back();
  take_values(values_before);
}

void DomainProcessor::visit_folded(Node& node) {
  const std::size_t values_before = value_stack_.size();
  visit_children(node);
  const Domain result = fold(node.kind(), take_values(values_before));
  value_stack_.push_back(result);
}

// Known only as the one value it was given.
void DomainProcessor::visit_collection(Node& node) {
  const std::size_t values_before = value_stack_.size();
  visit_children(node);
  const std::vector<Domain> values = take_values(values_before);
  value_stack_.push_back(values.size() == 1 ? values.front() : Domain::any());
}

void DomainProcessor::visit_unary(Node& node) {
  const std::size_t values_before = value_stack_.size();
  const NodeKind kind = node.kind();
  visit_children(node);
  const std::vector<Domain> values = take_values(values_before);
  Domain result = Domain::any();
  if (!values.empty() && values.back().known) {
    const double v = values.back().value;
    result = Domain::of(kind == NodeKind::Exp ? std::exp(v) : kind == NodeKind::Log ? std::log(v) : -v);
  }
  value_stack_.push_back(result);
}

void DomainProcessor::visit_index(Node& node) {
  const std::size_t values_before = value_stack_.size();
  visit_children(node);
  visit(node.operand());
  take_values(values_before);
  value_stack_.push_back(Domain::any());
}

void DomainProcessor::visit_for(Node& node) {
  const std::size_t values_before = value_stack_.size();
  const std::size_t decisions_before = decision_stack_.size();
  visit(node.operand());
  take_values(values_before);
  // The body runs any number of times: what it may change is unknown before, during
  // and after the loop, the loop variable included.
  std::vector<std::size_t> changed;
  collect_slots(node, changed);
  for (std::size_t s : changed) {
    if (s < domains_.size()) domains_[s] = Domain::any();
  }
  visit_children(node);
  for (std::size_t s : changed) {
    if (s < domains_.size()) domains_[s] = Domain::any();
  }
  take_values(values_before);
  take_decisions(decisions_before);
  value_stack_.push_back(Domain::any());
}

void DomainProcessor::visit_comparison(Node& node) {
  const std::size_t values_before = value_stack_.size();
  const std::size_t decisions_before = decision_stack_.size();
  visit_children(node);
  const Decision decision = decide(node.kind(), take_values(values_before));
  take_decisions(decisions_before);
  decision_stack_.push_back(decision);
  value_stack_.push_back(Domain::any());
}

void DomainProcessor::visit_logic(Node& node) {
  const std::size_t values_before = value_stack_.size();
  const std::size_t decisions_before = decision_stack_.size();
  visit_children(node);
  const Decision decision = combine_decisions(node.kind(), take_decisions(decisions_before));
  take_values(values_before);
  decision_stack_.push_back(decision);
}

void DomainProcessor::visit_if(Node& node) {
  const std::size_t values_before = value_stack_.size();
  const std::size_t decisions_before = decision_stack_.size();
  visit_branches(node);
  take_values(values_before);
  take_decisions(decisions_before);
}

// Fif, Cvg, Pays, Range and Array: a value the pass does not follow.
void DomainProcessor::visit_unknown_result(Node& node) {
  const std::size_t values_before = value_stack_.size();
  visit_children(node);
  take_values(values_before);
  value_stack_.push_back(Domain::any());
}

// Decides the condition, then follows the branch it takes, or both when it is open.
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
  const std::vector<std::size_t>& slots = node.if_data().assigned_slots;
  std::vector<Domain> before;
  for (std::size_t s : slots) before.push_back(s < domains_.size() ? domains_[s] : Domain::any());
  visit_range(1, else_start);
  std::vector<Domain> then_result;
  for (std::size_t s : slots) then_result.push_back(s < domains_.size() ? domains_[s] : Domain::any());
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (slots[i] < domains_.size()) domains_[slots[i]] = before[i];
  }
  visit_range(else_start, children.size());
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (slots[i] >= domains_.size()) continue;
    Domain& now = domains_[slots[i]];
    const Domain& then = then_result[i];
    if (!(now.known && then.known && std::fabs(now.value - then.value) < kEpsilon)) now = Domain::any();
  }
}

}  // namespace corvane
