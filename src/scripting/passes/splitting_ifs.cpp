#include "scripting/passes/splitting_ifs.hpp"

#include <algorithm>
#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "scripting/nodes/event.hpp"
#include "scripting/nodes/node.hpp"
#include "scripting/passes/continuous_values.hpp"
#include "scripting/passes/variable_taint.hpp"

namespace corvane {
namespace {

// Whether the condition holds a comparison the smoothed evaluator ramps on.
bool smoothed_condition(const Node& node) {
  bool found = false;
  for_each_node(node, [&](const Node& n) { found = found || smoothed_difference(n) != nullptr; });
  return found;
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
  for_each_node(node, [&](const Node& n) {
    if (n.kind() == NodeKind::Variable) out.insert(n.var_data().name);
  });
}

// Each variable's sources: the variables read where it is assigned, appended to or looped over,
// in any event. What a variable holds may have come from any of them.
class ValueSources {
 public:
  explicit ValueSources(const EventStream& events) {
    for (const Event& e : events.events()) walk(e.root);
  }

  const std::map<std::string, std::set<std::string>>& sources() const { return sources_; }

  // `seeds` and every variable they are computed from, through any number of assignments.
  std::set<std::string> closure(const std::set<std::string>& seeds) const {
    std::set<std::string> reached = seeds;
    std::vector<std::string> work(seeds.begin(), seeds.end());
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

 private:
  void walk(const Node& node) {
    const std::vector<Node>& c = node.children();
    if ((node.kind() == NodeKind::Assign || node.kind() == NodeKind::Append) && c.size() == 2 &&
        c[0].kind() == NodeKind::Variable) {
      collect_reads(c[1], sources_[c[0].var_data().name]);
    }
    if (node.kind() == NodeKind::For) collect_reads(node.operand(), sources_[node.var_data().name]);
    for_each_child(node, [&](const Node& child) { walk(child); });
  }

  std::map<std::string, std::set<std::string>> sources_;
};

// The variables read where their numbers decide.
class DecisionReads {
 public:
  explicit DecisionReads(const BranchTaint& taint) : taint_(taint) {}

  const std::set<std::string>& decided() const { return decided_; }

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
        if (c.size() == 2 && c[0].kind() == NodeKind::Variable) walk(c[1], false);
        return;
      case NodeKind::Append:
      case NodeKind::Index:
        for_each_child(node, [&](const Node& child) { walk(child, true); });
        return;
      case NodeKind::If:
        if (!c.empty()) walk(c[0], true);
        for (std::size_t k = 1; k < c.size(); ++k) walk(c[k], false);
        return;
      case NodeKind::For:
        walk(node.operand(), true);
        for (const Node& child : c) walk(child, false);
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
};

// The variables read in the sides of smoothed comparisons: what reaches them, through the
// sources, is what a min or max that splits may give.
void collect_compared(const Node& node, std::set<std::string>& out) {
  if (const Node* difference = smoothed_difference(node)) {
    collect_reads(*difference, out);
    return;
  }
  for_each_child(node, [&](const Node& child) { collect_compared(child, out); });
}

// Marks the min and max of two arguments, one of them moving with the market, that give a value
// reaching a smoothed comparison: one inside a compared side, or inside the value of an
// assignment or append to a compared variable. `compared`: whether `node` is such a place.
void mark_clamps(Node& node, bool compared, const std::set<std::string>& compared_variables,
                 const ContinuousValues& continuous) {
  const std::vector<Node>& c = node.children();
  if (compared && (node.kind() == NodeKind::Min || node.kind() == NodeKind::Max) && c.size() == 2 &&
      (continuous.reaches(c[0]) || continuous.reaches(c[1]))) {
    node.set_splits();
  }
  const bool assigns_compared = (node.kind() == NodeKind::Assign || node.kind() == NodeKind::Append) && c.size() == 2 &&
                                c[0].kind() == NodeKind::Variable && compared_variables.contains(c[0].var_data().name);
  const bool inner = compared || assigns_compared || smoothed_difference(node) != nullptr;
  // An index picks: what it picks is compared, not the index. A loop's iterable gives its variable
  // its values.
  const Node* operand = node.kind() == NodeKind::Index || node.kind() == NodeKind::For ? &node.operand() : nullptr;
  const bool operand_compared = node.kind() == NodeKind::For && compared_variables.contains(node.var_data().name);
  for_each_child(node, [&](Node& child) {
    const bool here = &child == operand ? operand_compared : inner;
    mark_clamps(child, here || smoothed_difference(child) != nullptr, compared_variables, continuous);
  });
}

// The market answers (by node) whose numbers reach each variable, through its sources.
class MarketReads {
 public:
  MarketReads(const EventStream& events, const ValueSources& sources) : sources_(sources) {
    for (const Event& e : events.events()) {
      for_each_node(e.root, [&](const Node& n) {
        if (n.kind() == NodeKind::Assign || n.kind() == NodeKind::Append) {
          if (n.children().size() == 2 && n.children()[0].kind() == NodeKind::Variable) {
            add_answers(n.children()[1], own_[n.children()[0].var_data().name]);
          }
        }
        if (n.kind() == NodeKind::For) add_answers(n.operand(), own_[n.var_data().name]);
      });
    }
  }

  // The market answers whose numbers reach the value of `expression`.
  std::set<const Node*> of(const Node& expression) const {
    std::set<const Node*> out;
    add_answers(expression, out);
    std::set<std::string> variables;
    collect_reads(expression, variables);
    for (const std::string& v : sources_.closure(variables)) {
      const auto it = own_.find(v);
      if (it != own_.end()) out.insert(it->second.begin(), it->second.end());
    }
    return out;
  }

 private:
  static void add_answers(const Node& node, std::set<const Node*>& out) {
    for_each_node(node, [&](const Node& n) {
      if (is_market_answer(n.kind())) out.insert(&n);
    });
  }

  const ValueSources& sources_;
  // Per variable, the answers read directly in what it is assigned.
  std::map<std::string, std::set<const Node*>> own_;
};

// The market answers a condition's smoothed comparisons compare.
std::set<const Node*> compared_answers(const Node& condition, const MarketReads& reads) {
  std::set<const Node*> out;
  for_each_node(condition, [&](const Node& n) {
    if (const Node* difference = smoothed_difference(n)) {
      const std::set<const Node*> answers = reads.of(*difference);
      out.insert(answers.begin(), answers.end());
    }
  });
  return out;
}

bool meets(const std::set<const Node*>& a, const std::set<const Node*>& b) {
  return std::any_of(a.begin(), a.end(), [&](const Node* n) { return b.contains(n); });
}

// The variables a statement assigns, appends to or loops over.
void collect_assigned(const Node& node, std::set<std::string>& out) {
  if ((node.kind() == NodeKind::Assign || node.kind() == NodeKind::Append) && !node.children().empty() &&
      node.children()[0].kind() == NodeKind::Variable) {
    out.insert(node.children()[0].var_data().name);
  }
  if (node.kind() == NodeKind::For) out.insert(node.var_data().name);
  for (const Node& child : node.children()) collect_assigned(child, out);
}

// Every smoothed if, in tree order.
void collect_smoothed_ifs(Node& node, std::vector<Node*>& out) {
  for_each_node(node, [&](Node& n) {
    if (n.kind() == NodeKind::If && !n.children().empty() && smoothed_condition(n.children()[0])) out.push_back(&n);
  });
}

void collect_splitting_clamps(const Node& node, std::vector<const Node*>& out) {
  for_each_node(node, [&](const Node& n) {
    if (n.splits()) out.push_back(&n);
  });
}

}  // namespace

void mark_splitting_ifs(EventStream& events, const ContinuousValues& continuous) {
  const ValueSources sources(events);

  // The min and max whose value reaches a smoothed comparison.
  std::set<std::string> compared;
  for (const Event& e : events.events()) collect_compared(e.root, compared);
  const std::set<std::string> compared_variables = sources.closure(compared);
  for (Event& e : events.events()) mark_clamps(e.root, false, compared_variables, continuous);

  // The ifs whose assignments reach a decision.
  const BranchTaint taint(events);
  DecisionReads reads(taint);
  for (const Event& e : events.events()) reads.walk(e.root, false);
  const std::set<std::string> decisive = sources.closure(reads.decided());
  std::vector<Node*> ifs;
  for (Event& e : events.events()) collect_smoothed_ifs(e.root, ifs);
  for (Node* node : ifs) {
    std::vector<Node>& c = node->if_children();
    std::set<std::string> assigned;
    for (std::size_t k = 1; k < c.size(); ++k) collect_assigned(c[k], assigned);
    node->if_data().splits =
        std::any_of(assigned.begin(), assigned.end(), [&](const std::string& v) { return decisive.contains(v); });
  }

  // The ifs that compare what a splitting if or min or max compares split too: the numbers
  // compared grow with each, until no other if meets them.
  const MarketReads market(events, sources);
  std::set<const Node*> split_on;
  std::vector<const Node*> clamps;
  for (const Event& e : events.events()) collect_splitting_clamps(e.root, clamps);
  for (const Node* clamp : clamps) {
    for (const Node& argument : clamp->children()) {
      const std::set<const Node*> answers = market.of(argument);
      split_on.insert(answers.begin(), answers.end());
    }
  }
  std::vector<std::set<const Node*>> answers_of_if;
  answers_of_if.reserve(ifs.size());
  for (Node* node : ifs) {
    answers_of_if.push_back(compared_answers(node->if_children()[0], market));
    if (node->if_data().splits) split_on.insert(answers_of_if.back().begin(), answers_of_if.back().end());
  }
  // An if whose statements hold a split splits too: a blend runs its two branches in one run, with
  // one weight each, and no path may part inside it.
  const auto holds_a_split = [](const Node& node) {
    const std::vector<Node>& c = node.children();
    bool found = false;
    for (std::size_t k = 1; k < c.size(); ++k) {
      for_each_node(c[k], [&](const Node& n) {
        found = found || splits_a_path(n);
      });
    }
    return found;
  };
  for (bool changed = true; changed;) {
    changed = false;
    for (std::size_t k = 0; k < ifs.size(); ++k) {
      if (ifs[k]->if_data().splits || (!meets(answers_of_if[k], split_on) && !holds_a_split(*ifs[k]))) continue;
      ifs[k]->if_data().splits = true;
      split_on.insert(answers_of_if[k].begin(), answers_of_if[k].end());
      changed = true;
    }
  }
}

bool splits_a_path(const Node& node) {
  return node.splits() || (node.kind() == NodeKind::If && node.if_data().splits);
}

}  // namespace corvane
