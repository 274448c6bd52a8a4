#include "scripting/passes/splitting_ifs.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "scripting/nodes/event.hpp"
#include "scripting/nodes/node.hpp"
#include "scripting/passes/variable_taint.hpp"

namespace corvane {
namespace {

// Whether the condition holds a comparison the smoothed evaluator ramps on.
bool smoothed_condition(const Node& node) {
  if (is_comparison(node.kind()) && !node.crisp()) return true;
  return std::any_of(node.children().begin(), node.children().end(), smoothed_condition);
}

// The variables smoothed ifs assign, and every variable computed from one: the numbers whose
// product or quotient may hold two branches' numbers at once.
class BranchTaint final : public VariableTaint {
 public:
  explicit BranchTaint(const EventStream& events) { spread(events); }

 private:
  bool source(const Node& /*node*/) const override { return false; }
  bool branches(const Node& condition) const override { return smoothed_condition(condition); }
  bool loop_varies(const Node& /*iterable*/) const override { return false; }
};

void collect_reads(const Node& node, std::set<std::string>& out) {
  if (node.kind() == NodeKind::Variable) out.insert(node.var_data().name);
  for (const Node& child : node.children()) collect_reads(child, out);
  if (node.kind() == NodeKind::Index || node.kind() == NodeKind::For) collect_reads(node.operand(), out);
}

// The variables read where their numbers decide, and which variables each is computed from.
class DecisionReads {
 public:
  explicit DecisionReads(const BranchTaint& taint) : taint_(taint) {}

  // The variables whose numbers reach a decision: read by one, or computed into one that is.
  std::set<std::string> decisive() const {
    std::set<std::string> reached = decided_;
    std::vector<std::string> work(decided_.begin(), decided_.end());
    while (!work.empty()) {
      const std::string v = std::move(work.back());
      work.pop_back();
      const auto it = sources_.find(v);
      if (it == sources_.end()) continue;
      for (const std::string& u : it->second) {
        if (reached.insert(u).second) work.push_back(u);
      }
    }
    return reached;
  }

  // `deciding`: whether the node's number goes into a decision.
  void walk(const Node& node, bool deciding) {
    const std::vector<Node>& c = node.children();
    switch (node.kind()) {
      case NodeKind::Variable:
        if (deciding) decided_.insert(node.var_data().name);
        return;
      case NodeKind::Constant:
      case NodeKind::String:
      case NodeKind::Spot:
      case NodeKind::Df:
      case NodeKind::RateIndex:
      case NodeKind::True:
      case NodeKind::False:
        return;
      case NodeKind::Block:
      case NodeKind::Add:
      case NodeKind::Sub:
      case NodeKind::Neg:
      case NodeKind::Pays:
        for (const Node& child : c) walk(child, deciding);
        return;
      case NodeKind::Mul: {
        const bool both = c.size() == 2 && taint_.reaches(c[0]) && taint_.reaches(c[1]);
        for (const Node& child : c) walk(child, deciding || both);
        return;
      }
      case NodeKind::Div: {
        const bool divisor = c.size() == 2 && taint_.reaches(c[1]);
        for (const Node& child : c) walk(child, deciding || divisor);
        return;
      }
      case NodeKind::Assign:
        if (c.size() == 2 && c[0].kind() == NodeKind::Variable) {
          collect_reads(c[1], sources_[c[0].var_data().name]);
          walk(c[1], false);
        }
        return;
      case NodeKind::Append:
        if (c.size() == 2 && c[0].kind() == NodeKind::Variable) collect_reads(c[1], sources_[c[0].var_data().name]);
        for (const Node& child : c) walk(child, true);
        return;
      case NodeKind::If:
        if (!c.empty()) walk(c[0], true);
        for (std::size_t k = 1; k < c.size(); ++k) walk(c[k], false);
        return;
      case NodeKind::For:
        collect_reads(node.operand(), sources_[node.var_data().name]);
        walk(node.operand(), true);
        for (const Node& child : c) walk(child, false);
        return;
      case NodeKind::Index:
        walk(node.operand(), true);
        for (const Node& child : c) walk(child, true);
        return;
      case NodeKind::Min:
      case NodeKind::Max:
      case NodeKind::Exp:
      case NodeKind::Pow:
      case NodeKind::Log:
      case NodeKind::Fif:
      case NodeKind::Cvg:
      case NodeKind::Mean:
      case NodeKind::Std:
      case NodeKind::Equal:
      case NodeKind::NotEqual:
      case NodeKind::Superior:
      case NodeKind::SuperiorOrEqual:
      case NodeKind::Inferior:
      case NodeKind::InferiorOrEqual:
      case NodeKind::And:
      case NodeKind::Or:
      case NodeKind::Not:
      case NodeKind::Range:
      case NodeKind::Array:
        break;
    }
    // Comparisons, logic, min and max, fif, powers, exponentials and logarithms, statistics,
    // year fractions, ranges and arrays: the number decides what comes out.
    for (const Node& child : c) walk(child, true);
  }

 private:
  const BranchTaint& taint_;
  std::set<std::string> decided_;
  // Each variable's sources: the variables read where it is assigned or appended to.
  std::map<std::string, std::set<std::string>> sources_;
};

// The variables a statement assigns, appends to or loops over.
void collect_assigned(const Node& node, std::set<std::string>& out) {
  if ((node.kind() == NodeKind::Assign || node.kind() == NodeKind::Append) && !node.children().empty() &&
      node.children()[0].kind() == NodeKind::Variable) {
    out.insert(node.children()[0].var_data().name);
  }
  if (node.kind() == NodeKind::For) out.insert(node.var_data().name);
  for (const Node& child : node.children()) collect_assigned(child, out);
}

void mark(Node& node, const std::set<std::string>& decisive) {
  if (node.is_leaf()) return;
  if (node.kind() == NodeKind::If) {
    std::vector<Node>& c = node.if_children();
    if (!c.empty() && smoothed_condition(c[0])) {
      std::set<std::string> assigned;
      for (std::size_t k = 1; k < c.size(); ++k) collect_assigned(c[k], assigned);
      node.if_data().splits = std::any_of(assigned.begin(), assigned.end(),
                                          [&](const std::string& v) { return decisive.contains(v); });
    }
    for (Node& child : c) mark(child, decisive);
    return;
  }
  for (Node& child : node.children_mut()) mark(child, decisive);
  if (node.kind() == NodeKind::Index || node.kind() == NodeKind::For) mark(node.operand(), decisive);
}

}  // namespace

void mark_splitting_ifs(EventStream& events) {
  const BranchTaint taint(events);
  DecisionReads reads(taint);
  for (const Event& e : events.events()) reads.walk(e.root, false);
  const std::set<std::string> decisive = reads.decisive();
  for (Event& e : events.events()) mark(e.root, decisive);
}

}  // namespace corvane
