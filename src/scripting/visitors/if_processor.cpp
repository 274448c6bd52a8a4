/*
 * Walks a script tree and records on each if it reaches the distinct slots of the variables met in
 * its branches, in increasing order. A stack holds one slot set per open if, and the deepest
 * nesting and largest set per level are kept alongside.
 */
#include "scripting/visitors/if_processor.hpp"

#include <algorithm>

#include "scripting/nodes/node.hpp"

namespace corvane {

void IfProcessor::visit(Node& node) {
  switch (node.kind()) {
    case NodeKind::Index:
      for (Node& child : node.children_mut()) visit(child);
      visit(node.operand());
      return;
    case NodeKind::Variable:
      if (depth_ > 0 && node.var_data().slot) set_stack_.back().insert(*node.var_data().slot);
      return;
    case NodeKind::Constant:
    case NodeKind::String:
    case NodeKind::Spot:
    case NodeKind::Df:
    case NodeKind::RateIndex:
    case NodeKind::Pays:
    case NodeKind::True:
    case NodeKind::False:
      return;
    case NodeKind::Assign:
      // Only the target is visited, so slots merely read by the assigned value stay out.
      if (depth_ > 0 && !node.children().empty()) visit(node.children_mut().front());
      return;
    case NodeKind::If: {
      const std::size_t outer = depth_;
      depth_ = outer + 1;
      max_depth_ = std::max(max_depth_, depth_);
      set_stack_.emplace_back();
      std::vector<Node>& children = node.if_children();
      for (std::size_t i = 1; i < children.size(); ++i) visit(children[i]);
      std::set<std::size_t> assigned = std::move(set_stack_.back());
      set_stack_.pop_back();
      node.if_data().assigned_slots.assign(assigned.begin(), assigned.end());
      // Inner ifs finish first and may have grown this already: with two nested, the inner resizes
      // to 2 and the outer must not shrink it.
      if (level_sizes_.size() < depth_) level_sizes_.resize(depth_, 0);
      level_sizes_[outer] = std::max(level_sizes_[outer], assigned.size());
      depth_ = outer;
      // The pop left the enclosing if's set on top: an inner {2} within an outer {1} gives {1, 2}.
      if (outer > 0) set_stack_.back().insert(assigned.begin(), assigned.end());
      return;
    }
    case NodeKind::For:
      visit(node.operand());
      for (Node& child : node.children_mut()) visit(child);
      return;
    default:
      for (Node& child : node.children_mut()) visit(child);
      return;
  }
}

}  // namespace corvane
