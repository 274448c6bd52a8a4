/*
 * Grows a set of variable names to a fixed point: each pass walks the events' statements, testing
 * what is assigned against the names found so far and carrying down whether an enclosing if or
 * loop taints every write.
 */
#include "scripting/passes/variable_taint.hpp"

#include <algorithm>
#include <vector>

#include "scripting/nodes/event.hpp"
#include "scripting/nodes/node.hpp"

namespace corvane {

bool VariableTaint::reaches(const Node& node) const {
  bool found = false;
  for_each_node(node, [&](const Node& n) {
    found = found || source(n) || (n.kind() == NodeKind::Variable && variables_.contains(n.var_data().name));
  });
  return found;
}

void VariableTaint::spread(const EventStream& events) {
  do {
    // With b = a written before a = s, s a source, the first pass marks a, the second b, and the
    // third adds nothing and ends.
    changed_ = false;
    for (const Event& e : events.events()) statement(e.root, false);
  } while (changed_);
}

void VariableTaint::statement(const Node& node, bool branched) {
  const std::vector<Node>& children = node.children();
  switch (node.kind()) {
    case NodeKind::Assign:
    case NodeKind::Append:
      // An append's array is its first child, read as a variable.
      if (children.size() == 2) {
        // A later untainted assignment never clears a name.
        if (children[0].kind() == NodeKind::Variable && (branched || reaches(children[1]))) {
          mark(children[0].var_data().name);
        }
        return;
      }
      break;
    case NodeKind::If: {
      const bool inner = branched || (!children.empty() && branches(children[0]));
      // Child 0 is the condition, so statements start at 1.
      for (std::size_t k = 1; k < children.size(); ++k) statement(children[k], inner);
      return;
    }
    case NodeKind::For: {
      const bool varies = reaches(node.operand()) || loop_varies(node.operand());
      if (varies || branched) mark(node.var_data().name);
      // Without rounds_branch(), the body is tainted only through reads of the loop variable.
      for (const Node& child : children) statement(child, branched || (varies && rounds_branch()));
      return;
    }
    default:
      break;
  }
  for (const Node& child : children) statement(child, branched);
}

void VariableTaint::mark(const std::string& name) {
  if (variables_.insert(name).second) changed_ = true;
}

}  // namespace corvane
