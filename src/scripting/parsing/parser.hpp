// Parser: the recursive-descent parser of the payoff script language, from the tokens of
// one event's script to its syntax tree, a Block of statements. An error carries the line
// and column, in the event's own text, of the token at fault: the one found where another
// was expected, or the name of a call, method or loop variable that is refused, or the text
// of a date, currency or day counter that does not read. An error at the end of the input
// stands just after the last token. A name called as a function the language does not have
// (Sqrt(x)) fails where its parenthesis stands, with a note listing the functions it has.
// A condition (a comparison, or an and/or of conditions) stands only in an if, whose test is
// all the language does with a truth value: kept in a variable or used where a number is, it
// is refused where its operator stands, with the if to write instead.
//
//   Node root = parse_script("x = 1; if x > 0 { pays x; }");
//
// Script text is untrusted, so the tree's height is bounded here, before any pass or
// evaluator recurses over it: a script nested deeper than kMaxScriptNesting levels, or
// whose tree grows taller than kMaxScriptTreeHeight, is a syntax error at the cursor.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scripting/nodes/node.hpp"
#include "scripting/parsing/token.hpp"

namespace corvane {

class CvError;

// Both far above real scripts (a handful of levels), and low enough that parsing, every
// pass and both evaluators get through the deepest accepted tree of any shape within
// 512 KB of stack (a pool worker has 4 MB). Brackets, calls and nested statements cost
// the parser a run of frames per level, so they are bounded more tightly than the chains
// (1 + 1 + ..., a[0][0]...) that only make the tree tall.
inline constexpr std::size_t kMaxScriptNesting = 64;
inline constexpr std::size_t kMaxScriptTreeHeight = 256;

class Parser {
 public:
  // `end_of_input`: where the input ends, as Lexer::end_of_input gives it. `source`: the
  // text the tokens were read from, quoted in the rewrites some errors suggest; it must
  // outlive the parser.
  Parser(std::vector<Token> tokens, SourcePosition end_of_input, std::string_view source);

  // The Block root of the whole token list; the first error is thrown.
  Node parse();

 private:
  class NestingGuard;
  // Where the sides and the operator of a condition stand, a comparison or an and/or: the
  // operator as an error names it, and its text, in bytes, as source_text takes it.
  struct Condition {
    SourcePosition operator_start;
    std::size_t left_byte;
    std::size_t operator_byte;
    std::size_t right_byte;
    std::size_t end_byte;
  };

  // Statements.
  Node parse_expression();
  Node parse_assign(Node variable);
  Node parse_compound_assign(Node variable);
  Node parse_pays();
  [[noreturn]] void refuse_payment_without_amount() const;
  Node parse_if();
  std::vector<Node> parse_body(std::string_view end_of_input_message);
  Node parse_conditions();
  // `after_and_or`: the element stands to the right of an and or an or.
  Node parse_condition_element(bool after_and_or = false);
  // `left` and `right` joined by the and or the or (`kind`) that `where` places.
  Node join_conditions(TokenKind kind, Node left, Node right, const Condition& where);
  // Throws a chain of comparisons (a < b < c) refused, with its rewrite.
  [[noreturn]] void refuse_chained_comparison(const Condition& first, bool after_and_or);
  // Throws when `statement`, built with no payment or append since `effects_before`, is a
  // comparison whose result nothing takes.
  void refuse_dropped_comparison(const Node& statement, std::size_t effects_before) const;
  // Throws when `value`, just built, is a condition that `variable` would keep: by `=`, or by
  // the update `update` (Add, Sub, Mul or Div) of `x += ...` and its kin.
  void refuse_kept_condition(const Node& variable, const Node& value, std::optional<NodeKind> update) const;
  // Throws when `value`, just built, is a condition used where a number is, `use` saying how
  // ("a payment's amount"). `sign_of_fif`: `value` is the first argument of fif.
  void refuse_condition_as_number(const Node& value, std::string_view use, bool sign_of_fif = false) const;
  // The condition a refusal is about: the one built last, as `value` is.
  const Condition& condition_built_last(const Node& value) const;
  // Throws the `=` the cursor stands on, after the element of an if's condition that starts at
  // `left_byte`, refused as `==` mistyped.
  [[noreturn]] void refuse_assignment_in_condition(std::size_t left_byte);
  // Throws `else if` or `elif`, forms of other languages, refused where `slip` stands with the
  // nested if to write; `what` opens the message ("`elif` is not a word"), and the if's
  // condition starts at the token at `condition_token`.
  [[noreturn]] void refuse_else_if(std::string_view what, SourcePosition slip, std::size_t condition_token) const;
  // At the `elif` the cursor stands on, rather than a statement that uses a variable of that name.
  bool at_elif() const;
  Node parse_for();

  // Expressions.
  Node parse_expr();
  Node parse_arith_expr();
  Node parse_expr_l2();
  Node parse_expr_l3();
  Node parse_var_const_func();
  Node parse_call(std::string_view name);
  Node parse_postfix(Node node);
  struct Arguments {
    std::vector<Node> nodes;
    std::vector<SourcePosition> starts;  // where each argument's text starts
  };
  // `function`: the name of the function or method whose arguments they are.
  Arguments parse_function_args(std::string_view function);
  Node parse_variable();
  std::string parse_string();
  Node parse_spot();
  Node parse_df();
  Node parse_rate_index();

  // Cursor and errors. An error is placed at the current token unless it names a place.
  const Token& current_token() const;
  const Token& raw_next_token() const;
  // The token advance() moves to, and its place in tokens_.
  const Token& next_token() const;
  std::size_t next_position() const;
  SourcePosition here() const { return current_token().start; }
  void advance();
  void expect_token(const Token& token) const;
  void expect_not_reserved(std::string_view name) const;
  Node binary(NodeKind kind, Node left, Node right) const;
  Node bounded(Node node) const;
  Date read_date(const std::string& text, SourcePosition at) const;
  Currency read_currency(const std::string& text, SourcePosition at) const;
  CvError invalid_syntax_err(std::string_view message) const;
  CvError invalid_syntax_err(std::string_view message, SourcePosition at) const;
  CvError nesting_error() const;
  CvError height_error() const;
  CvError unexpected_token_err(const Token& expected, const Token& found) const;
  CvError parsing_context(const CvError& inner, std::string_view text, SourcePosition at) const;
  // The script's own text between two byte offsets, as written; its blanks trimmed.
  std::string source_text(std::size_t begin_byte, std::size_t end_byte) const;

  // A name written as a call but naming no function of the language (Sqrt(x)), and where its
  // parenthesis stands: a syntax error placed there carries a note saying so.
  struct UnknownCall {
    std::string name;
    SourcePosition parenthesis;
  };

  std::vector<Token> tokens_;
  Token end_;  // the EOF token the cursor stands on past the last token
  std::string_view source_;
  std::size_t previous_end_byte_ = 0;  // just after the last token advanced past
  std::optional<Condition> last_condition_;  // the comparison or and/or built last
  // Payments and appends built so far: what a statement made of an expression can change.
  std::size_t effects_ = 0;
  std::optional<UnknownCall> unknown_call_;
  std::size_t position_ = 0;
  std::size_t nesting_ = 0;
};

// Tokenizes and parses one script (the lexer's errors unchanged).
Node parse_script(std::string_view text);

}  // namespace corvane
