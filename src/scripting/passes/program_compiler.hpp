// ProgramCompiler: the last compile pass. It flattens the numeric parts of a script into
// postfix programs (scripting/data/compiled_program.hpp) and writes each program's number
// into the node it stands for: every assignment of a numeric expression, and every other
// numeric expression of two nodes or more that is not part of a larger one. A program
// also goes to each side of a difference that a comparison smooths, since the smoothed
// evaluator reads the two sides apart. Every other node's program is cleared, so a tree
// copied from another engine keeps none of that engine's numbers.
//
//   ProgramCompiler compiler(coverages);
//   for (Event& e : events.events()) compiler.visit(e.root);
//   evaluator.set_programs(&compiler.programs());
#pragma once

#include <cstddef>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "scripting/data/compiled_program.hpp"
#include "scripting/nodes/node_visitor.hpp"

namespace corvane {

// The year fractions of the cvg nodes below `node` written with three literal texts, by
// node: the same number on every path, so parsed once up front. The parser has read those
// texts already; in a tree built without it, texts that do not read fail here with the
// reader's CvError.
void collect_literal_coverages(const Node& node, std::unordered_map<const Node*, double>& out);

class ProgramCompiler final : public NodeVisitor {
 public:
  // `coverages`: the year fractions of the cvg nodes whose texts were parsed up front, by
  // node; only those cvg nodes are numeric here.
  explicit ProgramCompiler(const std::unordered_map<const Node*, double>& coverages) : coverages_(coverages) {}

  void visit(Node& node) override;

  const CompiledPrograms& programs() const { return programs_; }
  CompiledPrograms take_programs() { return std::move(programs_); }

 private:
  // Annotates the tree below `node` and says whether `node` is itself a numeric
  // expression; such a node's program is for its parent to decide.
  bool annotate(Node& node);
  bool numeric(const Node& node, std::size_t flags_from) const;
  bool compiles_assignment(const Node& node, std::size_t flags_from) const;
  void compile_into(Node& node);
  std::size_t compile(const Node& root);
  void emit(const Node& node, std::string_view user, std::size_t& operations);
  void push_number(std::size_t count = 1);
  void take_numbers(std::size_t count);

  const std::unordered_map<const Node*, double>& coverages_;
  CompiledPrograms programs_;
  // The numeric flags of the children being annotated, a frame per level.
  std::vector<char> flags_;
  std::size_t depth_ = 0;
};

}  // namespace corvane
