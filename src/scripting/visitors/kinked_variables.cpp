#include "scripting/visitors/kinked_variables.hpp"

#include <algorithm>
#include <vector>

#include "scripting/nodes/node.hpp"

namespace corvane {
namespace {

bool only_constants(const std::vector<Node>& nodes) {
  return std::all_of(nodes.begin(), nodes.end(), [](const Node& n) { return n.kind() == NodeKind::Constant; });
}

// One pass over the events, adding to `kinked` what the variables already in it taint; the
// passes repeat until one adds nothing, since an event may read a variable a later one taints.
class KinkTaint {
 public:
  explicit KinkTaint(std::set<std::string>& kinked) : kinked_(kinked) {}

  bool changed() const { return changed_; }

  // `branched`: the statement runs on some paths only, or a path-dependent number of times.
  void statement(const Node& node, bool branched) {
    switch (node.kind()) {
      case NodeKind::Assign:
      case NodeKind::Append:
        if (node.children().size() == 2) {
          taint(node.children()[0], branched || kinked(node.children()[1]));
          return;
        }
        break;
      case NodeKind::If:
        for (std::size_t k = 1; k < node.children().size(); ++k) statement(node.children()[k], true);
        return;
      case NodeKind::For: {
        const bool computed = kinked(node.operand()) || !fixed_iterable(node.operand());
        if (computed || branched) mark(node.var_data().name);
        for (const Node& child : node.children()) statement(child, branched || computed);
        return;
      }
      default:
        break;
    }
    for (const Node& child : node.children()) statement(child, branched);
  }

 private:
  // A range of written numbers, or an array written out: the same iterations on every path.
  static bool fixed_iterable(const Node& iterable) {
    if (iterable.kind() == NodeKind::Range) return only_constants(iterable.children());
    return iterable.kind() == NodeKind::Array;
  }

  bool kinked(const Node& node) const {
    switch (node.kind()) {
      case NodeKind::Min:
      case NodeKind::Max:
      case NodeKind::Fif:
      case NodeKind::Std:
      case NodeKind::And:
      case NodeKind::Or:
      case NodeKind::Not:
      case NodeKind::If:
        return true;
      case NodeKind::Variable:
        if (kinked_.contains(node.var_data().name)) return true;
        break;
      case NodeKind::Index:
        if (node.operand().kind() != NodeKind::Constant || kinked(node.operand())) return true;
        break;
      case NodeKind::Range:
        if (!only_constants(node.children())) return true;
        break;
      case NodeKind::For:
        return kinked(node.operand()) || std::any_of(node.children().begin(), node.children().end(),
                                                     [&](const Node& c) { return kinked(c); });
      default:
        if (is_comparison(node.kind())) return true;
        break;
    }
    return std::any_of(node.children().begin(), node.children().end(), [&](const Node& c) { return kinked(c); });
  }

  // The variable an assignment or an append writes (an append's array is read as a variable).
  void taint(const Node& target, bool value_kinked) {
    if (value_kinked && target.kind() == NodeKind::Variable) mark(target.var_data().name);
  }

  void mark(const std::string& name) {
    if (kinked_.insert(name).second) changed_ = true;
  }

  std::set<std::string>& kinked_;
  bool changed_ = false;
};

}  // namespace

std::set<std::string> kinked_variables(const EventStream& events) {
  std::set<std::string> kinked;
  // Each pass that changes anything adds a variable, so there are at most as many passes as
  // variables, plus the one that finds nothing new.
  for (;;) {
    KinkTaint pass(kinked);
    for (const Event& e : events.events()) pass.statement(e.root, false);
    if (!pass.changed()) return kinked;
  }
}

}  // namespace corvane
