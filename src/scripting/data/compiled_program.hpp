// CompiledPrograms: the numeric parts of a compiled script flattened into postfix
// instruction lists, one per subtree the program compiler chose (an assignment of a
// number, or a numeric expression of two nodes or more). The evaluators run a program on
// a stack of numbers in one loop where walking the tree would pass every node through
// the general value stack and its dispatch; both give the same numbers, tape nodes in
// the same order and the same errors.
//
//   ProgramCompiler compiler(coverages);  for (auto& e : events.events()) compiler.visit(e.root);
//   evaluator.set_programs(&compiler.programs());   // a node's program() indexes programs
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scripting/nodes/node.hpp"

namespace corvane {

enum class OpCode : std::uint8_t {
  // Pushes `value` as an AD constant (a literal, a literal cvg).
  Constant,
  // Pushes the number in slot `index`; `user` names the operator taking it for the error
  // when the slot holds something else, `name` (into names) the variable.
  Variable,
  // Push the current event's answer `index` of that kind.
  Spot, Fx, Df, Forward,
  // Take two numbers, push one.
  Add, Sub, Mul, Div, Pow,
  // Take `count` numbers, push the first smallest (largest).
  Min, Max,
  // Take one number, push one.
  Exp, Log, Neg,
  // Takes x, a, b and eps, pushes the ramp between a and b.
  Fif,
  // Takes the summed amount, pays it as payments[index] says and pushes its value.
  Pays,
  // Takes a number into slot `index`.
  Store,
};

struct Instruction {
  OpCode op = OpCode::Constant;
  std::size_t index = 0;
  std::size_t count = 0;
  double value = 0.0;
  std::size_t name = 0;
  // Views a literal text, so that a copied table stays valid.
  std::string_view user;
};

struct CompiledProgram {
  // The program's instructions: code[begin, end).
  std::size_t begin = 0;
  std::size_t end = 0;
  // The operations walking its nodes would count: a program runs only when they all fit
  // within the path's limit, so the walk fails at the very node where it always did.
  std::size_t operations = 0;
  // Whether it stores its number (an assignment) rather than leaving it on the stack.
  bool stores = false;
};

struct CompiledPrograms {
  std::vector<Instruction> code;
  // Entry 0 stands for "no program".
  std::vector<CompiledProgram> programs{CompiledProgram{}};
  std::vector<std::string> names;
  std::vector<PaysData> payments;
  // The most numbers any program holds at once.
  std::size_t stack_depth = 0;
};

}  // namespace corvane
