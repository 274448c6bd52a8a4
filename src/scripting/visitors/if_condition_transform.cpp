/*
 * Rewrites the comparisons inside if conditions as a difference against zero, leaving ==, > and >=
 * as the only forms there. One walk finds the ifs, nested ones included, and a second rewrites
 * each condition from the bottom up. Comparisons outside conditions keep their form.
 */
#include "scripting/visitors/if_condition_transform.hpp"

#include <utility>

#include "scripting/nodes/node.hpp"

namespace corvane {
namespace {

// Clones both sides, since they still belong to the node that the caller overwrites.
Node difference(const Node& a, const Node& b) {
  Node sub = Node::operation(NodeKind::Sub);
  sub.add_child(a.clone());
  sub.add_child(b.clone());
  return sub;
}

Node compared_with_zero(NodeKind kind, Node difference) {
  Node node = Node::operation(kind);
  node.add_child(std::move(difference));
  node.add_child(Node::constant(0.0));
  return node;
}

}  // namespace

void IfConditionTransform::visit(Node& node) {
  if (node.is_leaf()) return;
  if (node.kind() == NodeKind::If) {
    std::vector<Node>& children = node.if_children();
    if (children.empty()) return;
    transform_cond(children[0]);
    for (std::size_t i = 1; i < children.size(); ++i) visit(children[i]);
    return;
  }
  for (Node& child : node.children_mut()) visit(child);
}

void IfConditionTransform::transform_cond(Node& node) {
  if (node.is_leaf()) return;
  if (node.kind() == NodeKind::If) return;  // never inside a condition; the parser builds none there
  std::vector<Node>& children = node.children_mut();
  // Children go first, so comparisons under a logical node are reached too.
  for (Node& child : children) transform_cond(child);
  if (!is_comparison(node.kind()) || children.size() < 2) return;
  const Node& a = children[0];
  const Node& b = children[1];
  switch (node.kind()) {
    case NodeKind::Equal:
      node = compared_with_zero(NodeKind::Equal, difference(a, b));
      return;
    // Becomes not (a - b == 0), whose smoothed truth is one minus the tent.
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
    // Sides swap: 3 < 5 becomes 5 - 3 > 0.
    case NodeKind::Inferior:
      node = compared_with_zero(NodeKind::Superior, difference(b, a));
      return;
    // Takes a <= b as b - a >= 0, so a tie still holds.
    default:
      node = compared_with_zero(NodeKind::SuperiorOrEqual, difference(b, a));
      return;
  }
}

}  // namespace corvane
