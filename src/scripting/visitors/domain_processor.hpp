// DomainProcessor: the constant-propagation pass. It tracks per variable slot whether the
// variable holds a known constant, folds arithmetic on known constants, and decides each
// comparison and if condition as always true, always false or open (path-dependent). It
// reads the trees only and never fails.
//
//   DomainProcessor p(variable_count);  p.visit(root);  p.domain(0);   // Known(2.0)
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "scripting/nodes/node_visitor.hpp"

namespace corvane {

struct Domain {
  bool known = false;
  double value = 0.0;

  static Domain any() { return {}; }
  static Domain of(double v) { return {true, v}; }
};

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
  std::vector<Decision> take_decisions(std::size_t from);
  void visit_children(Node& node);
  // One step per kind of node; each cuts the stacks back to what its result leaves.
  void visit_variable(const Node& node);
  void visit_assign(Node& node);
  void visit_folded(Node& node);
  void visit_collection(Node& node);
  void visit_unary(Node& node);
  void visit_index(Node& node);
  void visit_for(Node& node);
  void visit_comparison(Node& node);
  void visit_logic(Node& node);
  void visit_if(Node& node);
  void visit_branches(Node& node);
  void visit_unknown_result(Node& node);

  std::vector<Domain> domains_;
  std::vector<Domain> value_stack_;
  std::vector<Decision> decision_stack_;
  std::vector<Decision> decisions_taken_;
  std::size_t target_slot_ = 0;
  bool in_target_ = false;
};

}  // namespace corvane
