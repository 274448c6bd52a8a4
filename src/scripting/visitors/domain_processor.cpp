#include "scripting/visitors/domain_processor.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "scripting/nodes/node.hpp"
#include "scripting/visitors/equality_tolerance.hpp"
#include "utils/internal_fault.hpp"

namespace corvane {
namespace {

// Folds from the right: the last operand's values first, each earlier one's as x op acc.
Domain fold(NodeKind kind, std::vector<Domain> values, DomainScope& scope) {
  if (values.empty()) return Domain::any(scope);
  Domain acc = std::move(values.back());
  for (std::size_t i = values.size() - 1; i-- > 0;) acc = combine(kind, values[i], acc, scope);
  return acc;
}

bool holds(NodeKind kind, double d) {
  switch (kind) {
    case NodeKind::Equal: return std::fabs(d) < kEqualityTolerance;
    case NodeKind::NotEqual: return std::fabs(d) >= kEqualityTolerance;
    case NodeKind::Superior: return d > 0;
    case NodeKind::SuperiorOrEqual: return d >= 0;
    case NodeKind::Inferior: return d < 0;
    case NodeKind::InferiorOrEqual: return d <= 0;
    default: throw InternalFault("a " + std::string(name(kind)) + " node is no comparison");
  }
}

// Decided when both sides are exact constants and every pair of their values gives the same
// answer, which the evaluators then give on every path.
Decision decide(NodeKind kind, const std::vector<Domain>& values) {
  if (values.size() < 2 || !values[0].exact_constants() || !values[1].exact_constants()) return Decision::Open;
  std::optional<bool> answer;
  for (const LinearForm& a : values[0].forms()) {
    for (const LinearForm& b : values[1].forms()) {
      const double d = a.constant - b.constant;
      const bool h = !std::isnan(d) && holds(kind, d);
      if (answer && *answer != h) return Decision::Open;
      answer = h;
    }
  }
  return *answer ? Decision::AlwaysTrue : Decision::AlwaysFalse;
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

// A comparison as the condition transform leaves one the path reaches, (a - b) op 0: the
// smoothed evaluator ramps on a - b.
bool smoothed_shape(const Node& node) {
  if (node.crisp()) return false;
  if (node.kind() != NodeKind::Equal && node.kind() != NodeKind::Superior && node.kind() != NodeKind::SuperiorOrEqual) {
    return false;
  }
  const std::vector<Node>& c = node.children();
  return c.size() == 2 && c[0].kind() == NodeKind::Sub && c[0].children().size() == 2 &&
         c[1].kind() == NodeKind::Constant && c[1].value() == 0.0;
}

// What two visits of one comparison found: the points of either.
ThresholdPoints joined(const ThresholdPoints& a, const ThresholdPoints& b) {
  ThresholdPoints out;
  out.only_points = a.only_points && b.only_points;
  out.at_zero = a.at_zero || b.at_zero;
  out.below = a.below && b.below ? std::fmax(*a.below, *b.below) : a.below ? a.below : b.below;
  out.above = a.above && b.above ? std::fmin(*a.above, *b.above) : a.above ? a.above : b.above;
  return out;
}

}  // namespace

DomainProcessor::DomainProcessor(std::size_t variable_count)
    : domains_(variable_count, Domain::constant(0.0)), reads_(variable_count) {
  versions_.reserve(variable_count);
  for (std::size_t s = 0; s < variable_count; ++s) versions_.push_back(scope_.fresh());
}

void DomainProcessor::store(std::size_t slot, Domain values) {
  domains_[slot] = std::move(values);
  versions_[slot] = scope_.fresh();
}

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
    case NodeKind::Min:
    case NodeKind::Max:
    case NodeKind::Pow: visit_folded(node); return;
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
  value_stack_.push_back(slot && *slot < domains_.size() ? read(*slot) : Domain::any(scope_));
}

// A variable's version holds the same values however often it is read: the read is made once.
const Domain& DomainProcessor::read(std::size_t slot) {
  std::optional<Read>& last = reads_[slot];
  if (!last || last->version != versions_[slot]) last = Read{versions_[slot], domains_[slot].read_as(versions_[slot])};
  return last->values;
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
  if (slot < domains_.size()) store(slot, values.empty() ? Domain::any(scope_) : std::move(values.back()));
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
    if (s < domains_.size()) store(s, Domain::any(scope_));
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
  if (smoothed_shape(node) && !values.empty()) note_threshold_points(node, values);
  take_decisions(decisions_before);
  decision_stack_.push_back(decision);
  value_stack_.push_back(Domain::any(scope_));
}

// The difference's values are those of the comparison's first child, compared with 0.
void DomainProcessor::note_threshold_points(Node& node, const std::vector<Domain>& values) {
  const ThresholdPoints found = threshold_points(node.kind(), values.front());
  const std::optional<ThresholdPoints>& before = node.threshold_points();
  node.set_threshold_points(before ? joined(*before, found) : found);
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

// Decides the condition, then follows the branch it takes, or both when it is open: a
// variable either branch assigns can then hold what either leaves.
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
  for (std::size_t s : node.if_data().assigned_slots) {
    if (s < domains_.size()) slots.push_back(s);
  }
  // The else-branch starts from the values, and the versions, the then-branch started from.
  std::vector<std::pair<Domain, std::uint64_t>> before;
  for (std::size_t s : slots) before.emplace_back(domains_[s], versions_[s]);
  visit_range(1, else_start);
  std::vector<Domain> then_result;
  for (std::size_t s : slots) then_result.push_back(domains_[s]);
  for (std::size_t i = 0; i < slots.size(); ++i) std::tie(domains_[slots[i]], versions_[slots[i]]) = before[i];
  visit_range(else_start, children.size());
  for (std::size_t i = 0; i < slots.size(); ++i) {
    store(slots[i], Domain::join(then_result[i], domains_[slots[i]], scope_));
  }
}

}  // namespace corvane
