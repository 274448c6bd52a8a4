/*
 * Compiles numeric subtrees bottom-up into postfix instructions appended to one shared code
 * vector. annotate() leaves one flag per child on flags_, numeric() judges the node from that
 * frame, and a numeric node is left to its parent, so that compile_into() runs where a numeric
 * tree ends. compile() then has emit() append the instructions while push_number() and
 * take_numbers() follow the stack depth. Cvg nodes are looked up by address, so they count as
 * numeric only if collect_literal_coverages() ran before over the same nodes, not over a copy.
 */
#include "scripting/passes/program_compiler.hpp"

#include <algorithm>
#include <string>

#include "scripting/nodes/node.hpp"
#include "time/day_counter.hpp"
#include "utils/internal_fault.hpp"

namespace corvane {
namespace {

// A single leaf gains nothing from a program: the walk pushes it as cheaply.
bool is_single_read(NodeKind kind) {
  switch (kind) {
    case NodeKind::Constant:
    case NodeKind::Variable:
    case NodeKind::Spot:
    case NodeKind::Df:
    case NodeKind::RateIndex:
      return true;
    default:
      return false;
  }
}

// Null stands for a leaf, which the callers treat as having no children to flag or compile.
std::vector<Node>* child_list(Node& node) {
  if (node.is_leaf()) return nullptr;
  return node.kind() == NodeKind::If ? &node.if_children() : &node.children_mut();
}

OpCode arithmetic_code(NodeKind kind) {
  switch (kind) {
    case NodeKind::Add: return OpCode::Add;
    case NodeKind::Sub: return OpCode::Sub;
    case NodeKind::Mul: return OpCode::Mul;
    case NodeKind::Div: return OpCode::Div;
    case NodeKind::Pow: return OpCode::Pow;
    default: throw InternalFault("a " + std::string(name(kind)) + " node is no arithmetic");
  }
}

}  // namespace

// The parser admits a cvg only with three texts that read as two dates and a day counter,
// so each one read here reads.
void collect_literal_coverages(const Node& node, std::unordered_map<const Node*, double>& out) {
  for_each_node(node, [&](const Node& n) {
    const std::vector<Node>& c = n.children();
    // A cvg without three literal texts gets no entry, and numeric() then leaves it to the walk.
    if (n.kind() == NodeKind::Cvg && c.size() == 3 &&
        std::all_of(c.begin(), c.end(), [](const Node& s) { return s.kind() == NodeKind::String; })) {
      const Date start = Date::parse(c[0].text(), "%Y-%m-%d");
      const Date end = Date::parse(c[1].text(), "%Y-%m-%d");
      out.emplace(&n, DayCounter::parse(c[2].text()).year_fraction(start, end));
    }
  });
}

void ProgramCompiler::visit(Node& node) {
  // A numeric root has no parent to compile it, so that is done here.
  if (annotate(node) && !is_single_read(node.kind())) compile_into(node);
}

bool ProgramCompiler::annotate(Node& node) {
  node.set_program(0);
  // Each nested call restores flags_ to its size on entry, so this node's child flags lie side by
  // side from here. For an Add entered at size 3 they are flags_[3] and flags_[4], and the size is
  // 3 again on return.
  const std::size_t from = flags_.size();
  if (std::vector<Node>* children = child_list(node)) {
    for (Node& child : *children) {
      const bool flag = annotate(child);
      flags_.push_back(flag ? 1 : 0);
    }
  }
  // The operand is not in the child list, so it is compiled as a root of its own and adds no flag
  // to this frame.
  if (node.kind() == NodeKind::Index || node.kind() == NodeKind::For) visit(node.operand());

  const bool is_numeric = numeric(node, from);
  if (!is_numeric) {
    // Here the value goes into the assignment's own program and gets none for itself.
    if (compiles_assignment(node, from)) {
      compile_into(node);
    } else if (std::vector<Node>* children = child_list(node)) {
      for (std::size_t k = 0; k < children->size(); ++k) {
        Node& child = (*children)[k];
        // A child that is not numeric has already had its numeric parts compiled by its own
        // annotate call.
        if (flags_[from + k] == 0 || is_single_read(child.kind())) continue;
        compile_into(child);
        // The smoothed evaluator takes a compared difference apart and runs its two sides.
        if (smoothed_difference(node) == &child) {
          // numeric() accepts a Sub only with two numeric sides, so neither needs a flag check
          // here.
          for (Node& side : child.children_mut()) {
            if (!is_single_read(side.kind())) compile_into(side);
          }
        }
      }
    }
  }
  flags_.resize(from);
  return is_numeric;
}

// Every kind is named, so that a new one draws the compiler's warning here rather than
// passing for one that never compiles.
bool ProgramCompiler::numeric(const Node& node, std::size_t from) const {
  const std::size_t n = flags_.size() - from;
  // This is true for an empty frame, so the operators below also test n. A Min without arguments
  // would otherwise pass, and emit() would take c.size() - 1 numbers, which wraps.
  const bool all =
      std::all_of(flags_.begin() + static_cast<std::ptrdiff_t>(from), flags_.end(), [](char f) { return f != 0; });
  switch (node.kind()) {
    case NodeKind::Constant: return true;
    // emit() dereferences the slot, and the request indexes below, without a check, so a node that
    // lacks one has to fail here.
    case NodeKind::Variable: return node.var_data().slot.has_value() && n == 0;
    case NodeKind::Spot: return node.spot().request_index.has_value();
    case NodeKind::Df: return node.df().request_index.has_value();
    case NodeKind::RateIndex: return node.rate_index().request_index.has_value();
    // The text children are flagged as not numeric, so the flags are not consulted.
    case NodeKind::Cvg: return coverages_.contains(&node);
    case NodeKind::Add:
    case NodeKind::Sub:
    case NodeKind::Mul:
    case NodeKind::Div:
    case NodeKind::Pow: return n == 2 && all;
    case NodeKind::Exp:
    case NodeKind::Log:
    case NodeKind::Neg: return n == 1 && all;
    case NodeKind::Fif: return n == 4 && all;
    // A min or max that splits the path is walked: a program takes no branch.
    case NodeKind::Min:
    case NodeKind::Max: return n >= 1 && all && !node.splits();
    case NodeKind::Pays: return n >= 1 && all;
    case NodeKind::Block:
    case NodeKind::String:
    case NodeKind::Assign:
    case NodeKind::Append:
    case NodeKind::Mean:
    case NodeKind::Std:
    case NodeKind::Index:
    case NodeKind::True:
    case NodeKind::False:
    case NodeKind::Equal:
    case NodeKind::NotEqual:
    case NodeKind::Superior:
    case NodeKind::SuperiorOrEqual:
    case NodeKind::And:
    case NodeKind::Or:
    case NodeKind::Not:
    case NodeKind::Inferior:
    case NodeKind::InferiorOrEqual:
    case NodeKind::If:
    case NodeKind::For:
    case NodeKind::Range:
    case NodeKind::Array: return false;
  }
  throw InternalFault("no node kind " + std::to_string(static_cast<int>(node.kind())));
}

bool ProgramCompiler::compiles_assignment(const Node& node, std::size_t from) const {
  // The count is tested first, which keeps flags_[from + 1], the value's flag, in range. So x = 3
  // and x = y + 1 compile whole, while x = y is left to the walk.
  if (node.kind() != NodeKind::Assign || flags_.size() - from != 2 || flags_[from + 1] == 0) return false;
  const std::vector<Node>& c = node.children();
  // A plain variable's value may be of any kind, and is copied as it is.
  return c[0].kind() == NodeKind::Variable && c[0].var_data().slot.has_value() && c[1].kind() != NodeKind::Variable;
}

void ProgramCompiler::compile_into(Node& node) { node.set_program(compile(node)); }

std::size_t ProgramCompiler::compile(const Node& root) {
  CompiledProgram program;
  program.begin = programs_.code.size();
  // Each program starts on an empty stack; stack_depth keeps the maximum over all of them.
  depth_ = 0;
  if (root.kind() == NodeKind::Assign) {
    const std::vector<Node>& c = root.children();
    // Counts the assignment itself; its target is not counted. For x = y + 1 the total is 1 + 3 =
    // 4.
    program.operations = 1;
    emit(c[1], {}, program.operations);
    Instruction store;
    store.op = OpCode::Store;
    store.index = *c[0].var_data().slot;
    programs_.code.push_back(store);
    take_numbers(1);
    program.stores = true;
  } else {
    emit(root, {}, program.operations);
  }
  program.end = programs_.code.size();
  programs_.programs.push_back(program);
  return programs_.programs.size() - 1;
}

void ProgramCompiler::push_number(std::size_t count) {
  depth_ += count;
  // Records the high-water mark: a - b * c reaches depth 3 before Mul brings it to 2 and Sub to 1.
  programs_.stack_depth = std::max(programs_.stack_depth, depth_);
}

// The depth is unsigned, so count must not exceed it; the argument counts checked in numeric()
// ensure that.
void ProgramCompiler::take_numbers(std::size_t count) { depth_ -= count; }

// Postfix, children in the order the walk runs them, so the tape records the same nodes
// in the same order. `user` names the operator a plain variable is read for.
void ProgramCompiler::emit(const Node& node, std::string_view user, std::size_t& operations) {
  // Counts nodes, not instructions: the Adds that a Pays inserts below are left out.
  ++operations;
  // Refers to the vector, not to an element, so it stays valid while the nested calls grow the
  // code.
  std::vector<Instruction>& code = programs_.code;
  Instruction in;
  const std::vector<Node>& c = node.children();
  switch (node.kind()) {
    case NodeKind::Constant:
      in.op = OpCode::Constant;
      in.value = node.value();
      push_number();
      break;
    case NodeKind::Cvg:
      // The three texts count as the operations they would have been.
      operations += 3;
      in.op = OpCode::Constant;
      in.value = coverages_.at(&node);
      push_number();
      break;
    case NodeKind::Variable:
      in.op = OpCode::Variable;
      in.index = *node.var_data().slot;
      in.name = programs_.names.size();
      // Each read adds an entry, even for a name already listed.
      programs_.names.push_back(node.var_data().name);
      in.user = user;
      push_number();
      break;
    case NodeKind::Spot: {
      const SpotData& spot = node.spot();
      in.op = std::holds_alternative<FxPairTarget>(spot.target) ? OpCode::Fx : OpCode::Spot;
      in.index = *spot.request_index;
      push_number();
      break;
    }
    case NodeKind::Df:
      in.op = OpCode::Df;
      in.index = *node.df().request_index;
      push_number();
      break;
    case NodeKind::RateIndex:
      in.op = OpCode::Forward;
      in.index = *node.rate_index().request_index;
      push_number();
      break;
    case NodeKind::Add:
    case NodeKind::Sub:
    case NodeKind::Mul:
    case NodeKind::Div:
    case NodeKind::Pow:
      emit(c[0], name(node.kind()), operations);
      emit(c[1], name(node.kind()), operations);
      in.op = arithmetic_code(node.kind());
      // Two numbers go in and one comes out.
      take_numbers(1);
      break;
    case NodeKind::Min:
    case NodeKind::Max: {
      const bool is_min = node.kind() == NodeKind::Min;
      for (const Node& child : c) emit(child, is_min ? "min" : "max", operations);
      in.op = is_min ? OpCode::Min : OpCode::Max;
      // The number of arguments varies, so the instruction carries it; together they leave one
      // result.
      in.count = c.size();
      take_numbers(c.size() - 1);
      break;
    }
    case NodeKind::Exp:
    case NodeKind::Log:
    case NodeKind::Neg: {
      const NodeKind kind = node.kind();
      emit(c[0], kind == NodeKind::Exp ? "exp" : kind == NodeKind::Log ? "ln" : "negation", operations);
      in.op = kind == NodeKind::Exp ? OpCode::Exp : kind == NodeKind::Log ? OpCode::Log : OpCode::Neg;
      break;
    }
    case NodeKind::Fif:
      for (const Node& child : c) emit(child, "fif", operations);
      in.op = OpCode::Fif;
      take_numbers(3);
      break;
    case NodeKind::Pays: {
      // The amounts are summed as they come, as the walk sums them.
      for (std::size_t k = 0; k < c.size(); ++k) {
        emit(c[k], "payment amount", operations);
        // The first amount has nothing to be added to. Amounts a, b, c give a, b, Add, c, Add,
        // Pays, so at most one running sum waits under the amount being computed.
        if (k == 0) continue;
        Instruction sum;
        sum.op = OpCode::Add;
        code.push_back(sum);
        take_numbers(1);
      }
      in.op = OpCode::Pays;
      in.index = programs_.payments.size();
      programs_.payments.push_back(node.pays());
      break;
    }
    default:
      // This switch has to cover each kind that numeric() accepts; one admitted there alone would
      // end here.
      throw InternalFault("no program form for a " + std::string(name(node.kind())) + " node");
  }
  code.push_back(in);
}

}  // namespace corvane
