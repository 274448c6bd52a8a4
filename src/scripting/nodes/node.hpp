// Node: one node of a script's syntax tree. The parser builds a tree per event script, the
// compile passes write slots, request indexes and marks into it, and the evaluators only
// read it.
// A node owns its children outright; a tree has no sharing and no parent links.
//
//   Node sum = Node::operation(NodeKind::Add);
//   sum.add_child(Node::variable("x"));  sum.add_child(Node::constant(1.0));
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "currencies/currency.hpp"
#include "time/date.hpp"

namespace corvane {

// The 40 kinds, in declaration order.
enum class NodeKind : std::uint8_t {
  Block, Variable, Constant, String, Spot, Df, RateIndex, Pays, Add, Sub, Mul, Div, Assign,
  Min, Max, Exp, Pow, Log, Fif, Cvg, Append, Mean, Std, Index, Neg, True, False, Equal,
  NotEqual, Superior, SuperiorOrEqual, And, Or, Not, Inferior, InferiorOrEqual, If, For,
  Range, Array,
};

// The six comparisons of two numbers.
inline bool is_comparison(NodeKind kind) {
  switch (kind) {
    case NodeKind::Equal:
    case NodeKind::NotEqual:
    case NodeKind::Superior:
    case NodeKind::SuperiorOrEqual:
    case NodeKind::Inferior:
    case NodeKind::InferiorOrEqual:
      return true;
    default:
      return false;
  }
}

std::string_view name(NodeKind kind);

class Node;

// The named-variable record of Variable, Constant (whose name is the literal's text) and
// For (whose child list is the loop body).
struct VarData {
  std::optional<std::size_t> slot;
  std::string name;
  std::vector<Node> children;
};

bool operator==(const VarData& a, const VarData& b);

struct FxPairTarget {
  Currency base;
  Currency quote;
  friend bool operator==(const FxPairTarget&, const FxPairTarget&) = default;
};

struct SpotData {
  std::optional<std::size_t> request_index;
  // An FX pair, or the name of a spot underlying.
  std::variant<FxPairTarget, std::string> target;
  std::optional<Date> date;
  friend bool operator==(const SpotData&, const SpotData&) = default;
};

struct DfData {
  std::optional<std::size_t> request_index;
  std::optional<std::string> index_name;
  Date date;
  friend bool operator==(const DfData&, const DfData&) = default;
};

struct RateIndexData {
  std::optional<std::size_t> request_index;
  std::string index_name;
  Date start;
  Date end;
  friend bool operator==(const RateIndexData&, const RateIndexData&) = default;
};

struct PaysData {
  std::optional<std::size_t> payment_index;
  std::optional<std::size_t> discount_request_index;
  std::optional<std::size_t> fx_request_index;
  std::optional<Date> date;
  std::optional<Currency> currency;
  friend bool operator==(const PaysData&, const PaysData&) = default;
};

struct IfData {
  // Position of the first else-statement among the children (the condition is child 0).
  std::optional<std::size_t> else_start;
  // Sorted slots of the variables the branches assign (written by the if processor).
  std::vector<std::size_t> assigned_slots;
  // A smoothed if whose assignments reach a decision: an uncertain comparison of its
  // condition splits the path rather than blending (scripting/passes/splitting_ifs.hpp).
  bool splits = false;
  friend bool operator==(const IfData&, const IfData&) = default;
};

class Node {
 public:
  static Node block() { return Node(NodeKind::Block); }
  // Any kind whose payload is only its child list (Add, Assign, Min, Array, Equal, ...).
  static Node operation(NodeKind kind);
  static Node variable(std::string name);
  // `text` is the literal's text; by default the value's plain text ("1", "-3", "2.5").
  static Node constant(double value, std::optional<std::string> text = std::nullopt);
  static Node string(std::string text);
  static Node truth(bool value) { return Node(value ? NodeKind::True : NodeKind::False); }
  static Node spot(std::variant<FxPairTarget, std::string> target, std::optional<Date> date);
  static Node df(Date date, std::optional<std::string> index_name);
  static Node rate_index(std::string index_name, Date start, Date end);
  static Node pays(std::optional<Date> date, std::optional<Currency> currency);
  static Node if_node(std::optional<std::size_t> else_start);
  static Node for_loop(std::string variable, Node iterable);
  static Node index(Node array, Node index);

  Node(const Node& other);
  Node& operator=(const Node& other);
  Node(Node&&) noexcept = default;
  Node& operator=(Node&&) noexcept = default;
  ~Node() = default;
  // A deep copy: payload, children, the index expression or iterable, slots and indexes.
  Node clone() const { return *this; }

  NodeKind kind() const { return kind_; }
  // Constants, texts, market reads and truth literals: nodes that never hold children.
  bool is_leaf() const;
  // Levels of the tree below and including this node, as built through add_child; passes
  // that rewrite children through children_mut leave it as it was.
  std::size_t height() const { return height_; }
  // The flat compiled form of this subtree in its engine's program table, 0 for none. An
  // annotation the engine writes once, not part of the tree: equality ignores it.
  std::size_t program() const { return program_; }
  void set_program(std::size_t program) { program_ = program; }
  // A comparison of an if condition whose sides do not move continuously with the market
  // (scripting/passes/continuous_values.hpp): the smoothed evaluator decides it exactly, as
  // the plain one does. Set by the condition transform; false on every other node.
  bool crisp() const { return crisp_; }
  // An InternalFault on any kind but a comparison.
  void set_crisp();
  // The constant a smoothed comparison's difference is on every path though its sides move with
  // the market, as the domain analysis (scripting/passes/domain_processor.hpp) found it; none on
  // every other node. An annotation like program().
  const std::optional<double>& fixed_difference() const { return fixed_difference_; }
  // An InternalFault on any kind but a comparison.
  void set_fixed_difference(double difference);
  // A min or max of two arguments that splits a path (scripting/passes/splitting_ifs.hpp): the
  // smoothed evaluator gives one argument on one branch and the other on the other. False on
  // every other node. An annotation like program().
  bool splits() const { return splits_; }
  // An InternalFault on any kind but Min and Max.
  void set_splits();

  // Moves `child` to the end of the child list (the VarData list of Variable and For, the
  // amounts of Pays). An InternalFault on a leaf kind.
  void add_child(Node child);
  // The child list for modification; an InternalFault on a leaf kind and on If.
  std::vector<Node>& children_mut();
  // An If's children (condition, then- and else-statements) for the passes that take it
  // apart; an InternalFault on any other kind.
  std::vector<Node>& if_children();
  // The child list for reading; empty for a leaf kind. Inline: the evaluators ask on every
  // node they walk.
  const std::vector<Node>& children() const {
    if (kind_ == NodeKind::Variable || kind_ == NodeKind::For) return std::get<VarData>(payload_).children;
    return children_;
  }

  // Payload access; asking a node of another kind is an InternalFault.
  const VarData& var_data() const;
  VarData& var_data();
  double value() const;
  const std::string& text() const;
  const SpotData& spot() const;
  SpotData& spot();
  const DfData& df() const;
  DfData& df();
  const RateIndexData& rate_index() const;
  RateIndexData& rate_index();
  const PaysData& pays() const;
  PaysData& pays();
  const IfData& if_data() const;
  IfData& if_data();
  // The index expression of Index, the iterable of For.
  const Node& operand() const;
  Node& operand();

  // Every field, children and operand included (the built height is not a field).
  friend bool operator==(const Node& a, const Node& b);

 private:
  struct ConstantData {
    VarData var;
    double value = 0.0;
    // Bit equality, so that a copy of a NaN constant equals its source.
    friend bool operator==(const ConstantData& a, const ConstantData& b) {
      return a.var == b.var && std::bit_cast<std::uint64_t>(a.value) == std::bit_cast<std::uint64_t>(b.value);
    }
  };
  using Payload = std::variant<std::monostate, VarData, ConstantData, std::string, SpotData, DfData, RateIndexData,
                               PaysData, IfData>;

  explicit Node(NodeKind kind) : kind_(kind) {}
  std::vector<Node>& list();
  void grow(const Node& child) { height_ = std::max(height_, child.height_ + 1); }
  template <class T>
  const T& payload_as(std::string_view what) const;

  NodeKind kind_;
  bool crisp_ = false;
  std::size_t height_ = 1;
  std::size_t program_ = 0;
  bool splits_ = false;
  std::optional<double> fixed_difference_;
  std::vector<Node> children_;
  Payload payload_;
  std::unique_ptr<Node> operand_;
};

// The difference a smoothed comparison ramps on: the comparison is no crisp one and reads as the
// condition transform writes the comparisons of numbers that move with the market, (a - b) == 0,
// (a - b) > 0 or (a - b) >= 0; its Sub node, with the two sides a and b. Null for any other node.
const Node* smoothed_difference(const Node& node);

// Calls f on each node a walk over the tree reads below `node`: its children in order, then the
// index expression of an Index or the iterable of a For.
template <class F>
void for_each_child(const Node& node, F&& f) {
  for (const Node& child : node.children()) f(child);
  if (node.kind() == NodeKind::Index || node.kind() == NodeKind::For) f(node.operand());
}

// The same for a pass that changes the nodes.
template <class F>
void for_each_child(Node& node, F&& f) {
  if (node.is_leaf()) return;
  for (Node& child : node.kind() == NodeKind::If ? node.if_children() : node.children_mut()) f(child);
  if (node.kind() == NodeKind::Index || node.kind() == NodeKind::For) f(node.operand());
}

// Calls f on `node` and on every node below it, each before its children (for_each_child's order).
// Trees are as deep as the parser lets them be.
template <class F>
void for_each_node(const Node& node, F&& f) {
  f(node);
  for_each_child(node, [&](const Node& child) { for_each_node(child, f); });
}

template <class F>
void for_each_node(Node& node, F&& f) {
  f(node);
  for_each_child(node, [&](Node& child) { for_each_node(child, f); });
}

}  // namespace corvane
