/*
 * Walks a script tree and prepares the comparisons in if conditions for smoothed evaluation. visit
 * dispatches on the node kind, and visit_if raises in_condition_ around the first child only, so
 * the same comparison case acts in a condition and merely descends elsewhere. There
 * ContinuousValues chooses between replacing the node in place and marking it crisp.
 */
#include "scripting/passes/if_condition_transform.hpp"

#include <string>
#include <utility>

#include "scripting/nodes/node.hpp"
#include "scripting/passes/continuous_values.hpp"
#include "utils/internal_fault.hpp"

namespace corvane {
namespace {

// The operands are cloned because they still belong to the comparison that the result will
// overwrite; the new tree must own its copies before that assignment destroys them.
Node difference(const Node& a, const Node& b) {
  Node sub = Node::operation(NodeKind::Sub);
  sub.add_child(a.clone());
  sub.add_child(b.clone());
  return sub;
}

Node compared_with_zero(NodeKind kind, Node difference) {
  Node node = Node::operation(kind);
  node.add_child(std::move(difference));
  // The difference stays first and the zero second: DomainProcessor takes the first child's value
  // as the difference.
  node.add_child(Node::constant(0.0));
  return node;
}

// A comparison of two children as the same comparison of their difference with zero.
void rewrite_comparison(Node& node) {
  std::vector<Node>& children = node.children_mut();
  if (children.size() < 2) return;
  const Node& a = children[0];
  const Node& b = children[1];
  switch (node.kind()) {
    case NodeKind::Equal:
      node = compared_with_zero(NodeKind::Equal, difference(a, b));
      return;
    case NodeKind::NotEqual: {
      Node negation = Node::operation(NodeKind::Not);
      negation.add_child(compared_with_zero(NodeKind::Equal, difference(a, b)));
      node = std::move(negation);
      return;
    }
    case NodeKind::Superior:
      node = compared_with_zero(NodeKind::Superior, difference(a, b));
      return;
    case NodeKind::SuperiorOrEqual:
      node = compared_with_zero(NodeKind::SuperiorOrEqual, difference(a, b));
      return;
    case NodeKind::Inferior:
      // The sides are swapped so that only > and >= shapes remain: with a = 90 and b = 100, a < b
      // becomes 100 - 90 = 10 > 0.
      node = compared_with_zero(NodeKind::Superior, difference(b, a));
      return;
    case NodeKind::InferiorOrEqual:
      node = compared_with_zero(NodeKind::SuperiorOrEqual, difference(b, a));
      return;
    default:
      throw InternalFault("a " + std::string(name(node.kind())) + " node is no comparison");
  }
}

}  // namespace

// Every kind is named, so that a new one draws the compiler's warning here rather than
// passing for an operator whose children are all there is to rewrite.
void IfConditionTransform::visit(Node& node) {
  switch (node.kind()) {
    case NodeKind::Constant:
    case NodeKind::String:
    case NodeKind::Spot:
    case NodeKind::Df:
    case NodeKind::RateIndex:
    case NodeKind::True:
    case NodeKind::False:
      return;
    case NodeKind::If:
      // Never inside a condition: the parser builds none there.
      if (!in_condition_) visit_if(node);
      return;
    case NodeKind::Equal:
    case NodeKind::NotEqual:
    case NodeKind::Superior:
    case NodeKind::SuperiorOrEqual:
    case NodeKind::Inferior:
    case NodeKind::InferiorOrEqual:
      // Children go first, since a rewrite clones them as they then stand and the replacement is
      // not visited again.
      visit_children(node);
      if (in_condition_) {
        // The question is put before this node is rewritten: the analysis knows reads on the
        // evaluation date by address, and clones have new ones.
        if (continuous_.reaches(node)) {
          rewrite_comparison(node);
        } else {
          node.set_crisp();
        }
      }
      return;
    case NodeKind::Block:
    case NodeKind::Variable:
    case NodeKind::Pays:
    case NodeKind::Add:
    case NodeKind::Sub:
    case NodeKind::Mul:
    case NodeKind::Div:
    case NodeKind::Assign:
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
    case NodeKind::Index:
    case NodeKind::Neg:
    case NodeKind::And:
    case NodeKind::Or:
    case NodeKind::Not:
    case NodeKind::For:
    case NodeKind::Range:
    case NodeKind::Array:
      visit_children(node);
      return;
  }
}

void IfConditionTransform::visit_children(Node& node) {
  for (Node& child : node.children_mut()) visit(child);
}

// The condition is rewritten; the statements are visited for the ifs inside them.
void IfConditionTransform::visit_if(Node& node) {
  std::vector<Node>& children = node.if_children();
  if (children.empty()) return;
  in_condition_ = true;
  visit(children[0]);
  // Cleared before the statements, or comparisons in them outside a condition would be rewritten
  // too. A plain flag is enough because no if is entered while it is set.
  in_condition_ = false;
  // Both branches are walked alike, so where the else part starts does not matter here.
  for (std::size_t i = 1; i < children.size(); ++i) visit(children[i]);
}

}  // namespace corvane
