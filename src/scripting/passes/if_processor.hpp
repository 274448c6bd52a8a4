// IfProcessor: records in every If node the sorted slots of the variables its statements
// change (assignment targets at any depth below it, and every variable of its expression
// statements and loops), and measures the deepest nesting of ifs over the whole script.
// A depth of 0 lets the engine use the plain evaluator.
//
//   IfProcessor p;  for (auto& e : events.events()) p.visit(e.root);  p.max_depth();
#pragma once

#include <cstddef>
#include <set>
#include <vector>

#include "scripting/nodes/node_visitor.hpp"

namespace corvane {

class IfProcessor final : public NodeVisitor {
 public:
  void visit(Node& node) override;

  std::size_t max_depth() const { return max_depth_; }
  // Per nesting level (outermost first), the longest assigned-slot list of an if at that
  // level: what the smoothed evaluator's buffers of that level must hold.
  const std::vector<std::size_t>& level_sizes() const { return level_sizes_; }

 private:
  void visit_children(Node& node);
  void visit_if(Node& node);

  std::vector<std::set<std::size_t>> set_stack_;
  std::size_t depth_ = 0;
  std::size_t max_depth_ = 0;
  std::vector<std::size_t> level_sizes_;
};

}  // namespace corvane
