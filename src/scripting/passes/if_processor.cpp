#include "scripting/passes/if_processor.hpp"

#include <algorithm>

#include "scripting/nodes/node.hpp"

namespace corvane {

// Every kind is named, so that a new one draws the compiler's warning here rather than
// passing for an operator whose children are all there is to look at.
void IfProcessor::visit(Node& node) {
  switch (node.kind()) {
    case NodeKind::Index:
      visit_children(node);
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
      if (depth_ > 0 && !node.children().empty()) visit(node.children_mut().front());
      return;
    case NodeKind::If: visit_if(node); return;
    case NodeKind::For:
      visit(node.operand());
      visit_children(node);
      return;
    case NodeKind::Block:
    case NodeKind::Add:
    case NodeKind::Sub:
    case NodeKind::Mul:
    case NodeKind::Div:
    case NodeKind::Min:
    case NodeKind::Max:
    case NodeKind::Exp:
    case NodeKind::Pow:
    case NodeKind::Log:
    case NodeKind::Fif:
    case NodeKind::Cvg:
    case NodeKind::Append:
    case NodeKind::Mean:
    case NodeKind::Std:
    case NodeKind::Neg:
    case NodeKind::Equal:
    case NodeKind::NotEqual:
    case NodeKind::Superior:
    case NodeKind::SuperiorOrEqual:
    case NodeKind::And:
    case NodeKind::Or:
    case NodeKind::Not:
    case NodeKind::Inferior:
    case NodeKind::InferiorOrEqual:
    case NodeKind::Range:
    case NodeKind::Array:
      visit_children(node);
      return;
  }
}

void IfProcessor::visit_children(Node& node) {
  for (Node& child : node.children_mut()) visit(child);
}

// The statements' variables, collected one level deeper, become the if's sorted slots and
// count among those of the if around it.
void IfProcessor::visit_if(Node& node) {
  const std::size_t outer = depth_;
  depth_ = outer + 1;
  max_depth_ = std::max(max_depth_, depth_);
  set_stack_.emplace_back();
  std::vector<Node>& children = node.if_children();
  for (std::size_t i = 1; i < children.size(); ++i) visit(children[i]);
  std::set<std::size_t> assigned = std::move(set_stack_.back());
  set_stack_.pop_back();
  node.if_data().assigned_slots.assign(assigned.begin(), assigned.end());
  if (level_sizes_.size() < depth_) level_sizes_.resize(depth_, 0);
  level_sizes_[outer] = std::max(level_sizes_[outer], assigned.size());
  depth_ = outer;
  if (outer > 0) set_stack_.back().insert(assigned.begin(), assigned.end());
}

}  // namespace corvane
