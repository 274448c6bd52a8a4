#include "scripting/passes/kinked_variables.hpp"

#include <algorithm>
#include <vector>

#include "scripting/nodes/node.hpp"
#include "scripting/passes/variable_taint.hpp"

namespace corvane {
namespace {

bool only_constants(const std::vector<Node>& nodes) {
  return std::all_of(nodes.begin(), nodes.end(), [](const Node& n) { return n.kind() == NodeKind::Constant; });
}

class KinkTaint final : public VariableTaint {
 public:
  explicit KinkTaint(const EventStream& events) { spread(events); }

 private:
  bool source(const Node& node) const override {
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
      case NodeKind::Index:
        return node.operand().kind() != NodeKind::Constant;
      case NodeKind::Range:
        return !only_constants(node.children());
      default:
        return is_comparison(node.kind());
    }
  }

  // Whatever it compares, an if's branches are a kink.
  bool branches(const Node& /*condition*/) const override { return true; }

  // A range of written numbers, or an array written out, runs the same rounds on every path.
  bool loop_varies(const Node& iterable) const override {
    if (iterable.kind() == NodeKind::Range) return !only_constants(iterable.children());
    return iterable.kind() != NodeKind::Array;
  }
};

}  // namespace

std::set<std::string> kinked_variables(const EventStream& events) { return KinkTaint(events).variables(); }

}  // namespace corvane
