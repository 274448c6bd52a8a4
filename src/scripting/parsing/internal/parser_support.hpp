// What the parser's statements, expressions and refusals share: token and node tests, the
// comparison operators, and the guard that bounds the parser's recursion.
#pragma once

#include <cstddef>
#include <string_view>

#include "scripting/nodes/node.hpp"
#include "scripting/parsing/parser.hpp"
#include "scripting/parsing/token.hpp"
#include "utils/cv_error.hpp"

namespace corvane {
namespace internal {

inline bool is(const Token& t, TokenKind kind) { return t.kind == kind; }

// What an if tests: a comparison, or conditions joined by and or or. Nothing else takes one.
inline bool is_condition(NodeKind kind) {
  return is_comparison(kind) || kind == NodeKind::And || kind == NodeKind::Or;
}

struct ComparisonOperator {
  TokenKind token;
  NodeKind node;
  std::string_view operand_use;  // as a refusal of a condition for an operand says it
};

inline constexpr ComparisonOperator kComparisons[] = {
    {TokenKind::Equal, NodeKind::Equal, "an operand of `==`"},
    {TokenKind::NotEqual, NodeKind::NotEqual, "an operand of `!=`"},
    {TokenKind::Superior, NodeKind::Superior, "an operand of `>`"},
    {TokenKind::SuperiorOrEqual, NodeKind::SuperiorOrEqual, "an operand of `>=`"},
    {TokenKind::Inferior, NodeKind::Inferior, "an operand of `<`"},
    {TokenKind::InferiorOrEqual, NodeKind::InferiorOrEqual, "an operand of `<=`"},
};

// The comparison a token writes, or none.
inline const ComparisonOperator* comparison_of(TokenKind kind) {
  for (const ComparisonOperator& c : kComparisons) {
    if (c.token == kind) return &c;
  }
  return nullptr;
}

}  // namespace internal

// Counts one level of recursion for as long as it lives.
class Parser::NestingGuard {
 public:
  explicit NestingGuard(Parser& parser) : parser_(parser) {
    if (++parser_.nesting_ > kMaxScriptNesting) throw parser_.nesting_error();
  }
  ~NestingGuard() { --parser_.nesting_; }
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;

 private:
  Parser& parser_;
};

}  // namespace corvane
