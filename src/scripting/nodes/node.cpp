/*
 * Builds, copies, compares and guards the nodes of a script's tree. The factories fix a node's
 * kind and put the matching alternative in its payload; children then come in through add_child,
 * which also keeps the height. Accessors fetch the payload by its type and throw an InternalFault
 * on a mismatch, so a pass that mistakes a node's kind stops there. The marks that passes set sit
 * beside the payload and are copied with the node, but most of them stay out of equality.
 */
#include "scripting/nodes/node.hpp"

#include <array>
#include <utility>

#include "scripting/parsing/token.hpp"
#include "utils/internal_fault.hpp"

namespace corvane {
namespace {

// Indexed by the enum's numeric value, so the order must be that of NodeKind: a kind inserted in
// one list alone shifts every name after it.
constexpr std::array<std::string_view, 40> kNames = {
    "Block", "Variable", "Constant", "String", "Spot", "Df", "RateIndex", "Pays", "Add", "Sub",
    "Mul", "Div", "Assign", "Min", "Max", "Exp", "Pow", "Log", "Fif", "Cvg", "Append", "Mean",
    "Std", "Index", "Neg", "True", "False", "Equal", "NotEqual", "Superior", "SuperiorOrEqual",
    "And", "Or", "Not", "Inferior", "InferiorOrEqual", "If", "For", "Range", "Array",
};

// The lower-case name in the fixed fault texts ("rate index", "true").
std::string_view leaf_text(NodeKind kind) {
  switch (kind) {
    case NodeKind::Constant: return "constant";
    case NodeKind::String: return "string";
    case NodeKind::Spot: return "spot";
    case NodeKind::Df: return "df";
    case NodeKind::RateIndex: return "rate index";
    case NodeKind::True: return "true";
    // False has no case of its own; callers ask only after is_leaf has said yes, so no other kind
    // gets here.
    default: return "false";
  }
}

}  // namespace

std::string_view name(NodeKind kind) { return kNames[static_cast<std::size_t>(kind)]; }

bool operator==(const VarData& a, const VarData& b) {
  return a.slot == b.slot && a.name == b.name && a.children == b.children;
}

bool operator==(const Node& a, const Node& b) {
  // Height, program, splits_ and fixed_difference_ are left out, while crisp_ counts. The splits
  // flag of an If lies in its payload and so is compared.
  if (a.kind_ != b.kind_ || a.crisp_ != b.crisp_ || a.children_ != b.children_ || !(a.payload_ == b.payload_)) {
    return false;
  }
  // Past this test both operands are null or both are set, which makes the dereference below
  // valid.
  if ((a.operand_ == nullptr) != (b.operand_ == nullptr)) return false;
  return a.operand_ == nullptr || *a.operand_ == *b.operand_;
}

// Written out because the unique_ptr operand has no copy of its own. A field added to Node must be
// added here too, or copies silently fall back to its default.
Node::Node(const Node& other)
    : kind_(other.kind_),
      crisp_(other.crisp_),
      height_(other.height_),
      program_(other.program_),
      splits_(other.splits_),
      fixed_difference_(other.fixed_difference_),
      children_(other.children_),
      payload_(other.payload_),
      operand_(other.operand_ ? std::make_unique<Node>(*other.operand_) : nullptr) {}

Node& Node::operator=(const Node& other) {
  // The copy is complete before the old content goes, so a node can be assigned from one of its
  // own descendants, and a copy that throws leaves the target as it was.
  if (this != &other) *this = Node(other);
  return *this;
}

Node Node::operation(NodeKind kind) {
  Node n(kind);
  // These kinds need a payload or an operand that only their own factory fills in; a Variable made
  // here, for instance, would hold no VarData for children() to read. True and False are refused
  // as leaves and come from truth().
  if (n.is_leaf() || kind == NodeKind::Variable || kind == NodeKind::Pays || kind == NodeKind::If ||
      kind == NodeKind::For || kind == NodeKind::Index) {
    throw InternalFault("Node::operation cannot build a " + std::string(name(kind)) + " node");
  }
  return n;
}

Node Node::variable(std::string name) {
  Node n(NodeKind::Variable);
  n.payload_ = VarData{std::nullopt, std::move(name), {}};
  return n;
}

Node Node::constant(double value, std::optional<std::string> text) {
  Node n(NodeKind::Constant);
  std::string name = text ? std::move(*text) : script_number_text(value, ScriptNumberForm::Plain);
  n.payload_ = ConstantData{VarData{std::nullopt, std::move(name), {}}, value};
  return n;
}

Node Node::string(std::string text) {
  Node n(NodeKind::String);
  n.payload_ = std::move(text);
  return n;
}

Node Node::spot(std::variant<FxPairTarget, std::string> target, std::optional<Date> date) {
  Node n(NodeKind::Spot);
  n.payload_ = SpotData{std::nullopt, std::move(target), date};
  return n;
}

Node Node::df(Date date, std::optional<std::string> index_name) {
  Node n(NodeKind::Df);
  n.payload_ = DfData{std::nullopt, std::move(index_name), date};
  return n;
}

Node Node::rate_index(std::string index_name, Date start, Date end) {
  Node n(NodeKind::RateIndex);
  n.payload_ = RateIndexData{std::nullopt, std::move(index_name), start, end};
  return n;
}

Node Node::pays(std::optional<Date> date, std::optional<Currency> currency) {
  Node n(NodeKind::Pays);
  n.payload_ = PaysData{std::nullopt, std::nullopt, std::nullopt, date, currency};
  return n;
}

Node Node::if_node(std::optional<std::size_t> else_start) {
  Node n(NodeKind::If);
  n.payload_ = IfData{else_start, {}};
  return n;
}

Node Node::for_loop(std::string variable, Node iterable) {
  Node n(NodeKind::For);
  n.payload_ = VarData{std::nullopt, std::move(variable), {}};
  // The iterable is no child, so its height is counted here: over an iterable of height 1 the loop
  // starts at height 2. The body starts empty and is filled through add_child.
  n.grow(iterable);
  n.operand_ = std::make_unique<Node>(std::move(iterable));
  return n;
}

Node Node::index(Node array, Node index) {
  Node n(NodeKind::Index);
  // The array is child 0, whereas the index expression is kept apart as the operand;
  // for_each_child visits them in that order.
  n.add_child(std::move(array));
  n.grow(index);
  n.operand_ = std::make_unique<Node>(std::move(index));
  return n;
}

bool Node::is_leaf() const {
  switch (kind_) {
    case NodeKind::Constant:
    case NodeKind::String:
    case NodeKind::Spot:
    case NodeKind::Df:
    case NodeKind::RateIndex:
    case NodeKind::True:
    case NodeKind::False:
      return true;
    default:
      return false;
  }
}

std::vector<Node>& Node::list() {
  // Must choose the same list as the const children(), or nodes added here would not be seen by
  // readers.
  if (kind_ == NodeKind::Variable || kind_ == NodeKind::For) return std::get<VarData>(payload_).children;
  return children_;
}

void Node::add_child(Node child) {
  if (is_leaf()) throw InternalFault("Cannot add child to " + std::string(leaf_text(kind_)) + " node");
  // Only this node's height is raised, as there is no link to a parent: a subtree should be
  // finished before it is added to its parent.
  grow(child);
  list().push_back(std::move(child));
}

std::vector<Node>& Node::children_mut() {
  if (is_leaf()) throw InternalFault("Cannot get children from " + std::string(leaf_text(kind_)) + " node");
  // An If's children have meaning by position, and else_start is an index into them, so a pass
  // that inserts or removes some has to keep that index in step.
  if (kind_ == NodeKind::If) throw InternalFault("Cannot get children from if node directly");
  return list();
}

std::vector<Node>& Node::if_children() {
  if (kind_ != NodeKind::If) throw InternalFault("a " + std::string(name(kind_)) + " node is not an if");
  return children_;
}

void Node::set_crisp() {
  if (!is_comparison(kind_)) throw InternalFault("a " + std::string(name(kind_)) + " node is no comparison");
  crisp_ = true;
}

void Node::set_fixed_difference(double difference) {
  if (!is_comparison(kind_)) throw InternalFault("a " + std::string(name(kind_)) + " node is no comparison");
  fixed_difference_ = difference;
}

void Node::set_splits() {
  if (kind_ != NodeKind::Min && kind_ != NodeKind::Max) {
    throw InternalFault("a " + std::string(name(kind_)) + " node is no min or max");
  }
  splits_ = true;
}

// For (x - 100) > 0 this gives the Sub node with children x and 100. The pointer leads into the
// given tree and lasts only as long as that node stays in place.
const Node* smoothed_difference(const Node& node) {
  if (node.crisp()) return nullptr;
  if (node.kind() != NodeKind::Equal && node.kind() != NodeKind::Superior && node.kind() != NodeKind::SuperiorOrEqual) {
    return nullptr;
  }
  const std::vector<Node>& c = node.children();
  // The size is tested first, so c[0] and c[1] exist when they are read.
  if (c.size() != 2 || c[0].kind() != NodeKind::Sub || c[0].children().size() != 2) return nullptr;
  // Minus zero passes as zero; a NaN constant is unequal to it and gives null.
  if (c[1].kind() != NodeKind::Constant || c[1].value() != 0.0) return nullptr;
  return &c[0];
}

template <class T>
const T& Node::payload_as(std::string_view what) const {
  const T* p = std::get_if<T>(&payload_);
  if (p == nullptr) throw InternalFault("a " + std::string(name(kind_)) + " node has no " + std::string(what));
  return *p;
}

const VarData& Node::var_data() const {
  // A Constant keeps its VarData inside ConstantData, next to the value, so the plain lookup below
  // would not find it.
  if (kind_ == NodeKind::Constant) return payload_as<ConstantData>("variable data").var;
  return payload_as<VarData>("variable data");
}
// Casting const away is sound because this overload runs only on a non-const node; the same holds
// for the pairs below.
VarData& Node::var_data() { return const_cast<VarData&>(std::as_const(*this).var_data()); }
double Node::value() const { return payload_as<ConstantData>("value").value; }
const std::string& Node::text() const { return payload_as<std::string>("text"); }
const SpotData& Node::spot() const { return payload_as<SpotData>("spot data"); }
SpotData& Node::spot() { return const_cast<SpotData&>(std::as_const(*this).spot()); }
const DfData& Node::df() const { return payload_as<DfData>("discount data"); }
DfData& Node::df() { return const_cast<DfData&>(std::as_const(*this).df()); }
const RateIndexData& Node::rate_index() const { return payload_as<RateIndexData>("rate index data"); }
RateIndexData& Node::rate_index() { return const_cast<RateIndexData&>(std::as_const(*this).rate_index()); }
const PaysData& Node::pays() const { return payload_as<PaysData>("payment data"); }
PaysData& Node::pays() { return const_cast<PaysData&>(std::as_const(*this).pays()); }
const IfData& Node::if_data() const { return payload_as<IfData>("if data"); }
IfData& Node::if_data() { return const_cast<IfData&>(std::as_const(*this).if_data()); }

const Node& Node::operand() const {
  // Of the factories, only for_loop and index set an operand.
  if (operand_ == nullptr) throw InternalFault("a " + std::string(name(kind_)) + " node has no separate operand");
  return *operand_;
}
Node& Node::operand() { return const_cast<Node&>(std::as_const(*this).operand()); }

}  // namespace corvane
