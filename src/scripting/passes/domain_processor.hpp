// DomainProcessor: the compile-time analysis of a script's numbers. It follows, per variable
// slot, what the variable holds as a linear form in numbers it does not follow
// (scripting/passes/domain.hpp), folds arithmetic on constants, and decides each comparison and
// if condition as always true, always false or open (path-dependent), following the branch an if
// surely takes, or both and then keeping what the two leave alike.
//
// It writes into each smoothed comparison whose difference is a constant on every path though its
// sides move with the market (Node::fixed_difference) that constant: the smoothed evaluator then
// decides the comparison as written. It writes nothing else and never fails.
//
// What a loop body changes is not followed, nor what an if's branches leave differently: a
// number kept in a loop is a new symbol after it.
//
//   DomainProcessor p(variable_count);  p.visit(root);  p.domain(0).known();   // 2.0
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "scripting/nodes/node_visitor.hpp"
#include "scripting/passes/domain.hpp"

namespace corvane {

enum class Decision : std::uint8_t { AlwaysTrue, AlwaysFalse, Open };

class DomainProcessor final : public NodeVisitor {
 public:
  explicit DomainProcessor(std::size_t variable_count);

  void visit(Node& node) override;

  const Domain& domain(std::size_t slot) const { return domains_.at(slot); }
  // The decisions of the conditions visited, in order (for tests and diagnostics).
  const std::vector<Decision>& decisions_taken() const { return decisions_taken_; }

 private:
  // Everything the node's own children pushed, in child order; the stack is cut back.
  std::vector<Domain> take_values(std::size_t from);
  void drop_values(std::size_t from);
  std::vector<Decision> take_decisions(std::size_t from);
  void visit_children(Node& node);
  // One step per kind of node; each cuts the stacks back to what its result leaves.
  void visit_variable(const Node& node);
  void visit_assign(Node& node);
  void visit_folded(Node& node);
  void visit_unary(Node& node);
  void visit_index(Node& node);
  void visit_for(Node& node);
  void visit_comparison(Node& node);
  void visit_logic(Node& node);
  void visit_if(Node& node);
  void visit_branches(Node& node);
  void visit_unknown_result(Node& node);
  // A new symbol for each slot: what a loop round or two branches leave there.
  void forget(const std::vector<std::size_t>& slots);

  std::vector<Domain> domains_;
  std::vector<Domain> value_stack_;
  std::vector<Decision> decision_stack_;
  std::vector<Decision> decisions_taken_;
  std::size_t target_slot_ = 0;
  bool in_target_ = false;
  DomainScope scope_;
};

}  // namespace corvane
