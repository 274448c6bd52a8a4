// The parser's expressions: arithmetic by precedence, calls of the language's functions,
// arrays, indexes and methods, and the market reads Spot, Df and RateIndex.
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "currencies/currency.hpp"
#include "scripting/parsing/built_in_functions.hpp"
#include "scripting/parsing/internal/parser_support.hpp"
#include "scripting/parsing/parser.hpp"
#include "time/day_counter.hpp"
#include "utils/cv_error.hpp"

namespace corvane {

using internal::comparison_of;
using internal::is;
using internal::is_condition;

// `and` and `or` share one precedence, so a chain folds from the left: `a or b and c` becomes (a
// or b) and c. An element with no joiner after it is returned as it is, which is how plain numbers
// pass through here too.
Node Parser::parse_expr() {
  // Taken once, before the loop, so each joined Condition starts at the chain's first element,
  // while its operator and right side are those of the join just made.
  const std::size_t left_byte = current_token().begin_byte;
  Node left = parse_condition_element();
  for (;;) {
    const TokenKind k = current_token().kind;
    if (k != TokenKind::And && k != TokenKind::Or) return left;
    const SourcePosition operator_start = here();
    const std::size_t operator_byte = current_token().begin_byte;
    advance();
    if (is(current_token(), TokenKind::Eof)) throw invalid_syntax_err("Unexpected end of expression");
    const std::size_t right_byte = current_token().begin_byte;
    Node right = parse_condition_element(true);
    left = join_conditions(k, std::move(left), std::move(right),
                           Condition{operator_start, left_byte, operator_byte, right_byte, previous_end_byte_});
  }
}

// Each operand is a whole parse_expr_l2 result, so `1 + 2 * 3` adds 1 and 6. The loop folds to the
// left: `10 - 4 - 3` is (10 - 4) - 3 = 3.
Node Parser::parse_arith_expr() {
  Node left = parse_expr_l2();
  for (;;) {
    const TokenKind k = current_token().kind;
    if (k != TokenKind::Plus && k != TokenKind::Minus) return left;
    const std::string_view use = k == TokenKind::Plus ? "an operand of `+`" : "an operand of `-`";
    // The left side is tested only once an operator follows, so a lone `(a < b)` passes up
    // untouched. It is tested before the right side is parsed because the refusal quotes the
    // condition built last, and in `(a < b) + (c < d)` the right side would build another.
    refuse_condition_as_number(left, use);
    advance();
    // A script cut off after its operator is told so here; parse_var_const_func would otherwise
    // answer with "Expected expression, found EOF".
    if (is(current_token(), TokenKind::Eof)) throw invalid_syntax_err("Unexpected end of expression");
    Node right = parse_expr_l2();
    refuse_condition_as_number(right, use);
    left = binary(k == TokenKind::Plus ? NodeKind::Add : NodeKind::Sub, std::move(left), std::move(right));
  }
}

// Multiplication and division share this level and fold to the left, so `8 / 4 * 2` is (8 / 4) * 2
// = 4.
Node Parser::parse_expr_l2() {
  Node left = parse_expr_l3();
  for (;;) {
    const TokenKind k = current_token().kind;
    if (k != TokenKind::Multiply && k != TokenKind::Divide) return left;
    const std::string_view use = k == TokenKind::Multiply ? "an operand of `*`" : "an operand of `/`";
    refuse_condition_as_number(left, use);
    advance();
    if (is(current_token(), TokenKind::Eof)) throw invalid_syntax_err("Unexpected end of expression");
    Node right = parse_expr_l3();
    refuse_condition_as_number(right, use);
    left = binary(k == TokenKind::Multiply ? NodeKind::Mul : NodeKind::Div, std::move(left), std::move(right));
  }
}

// Powers fold to the left as well: `2 ** 3 ** 2` is (2 ** 3) ** 2 = 64. A sign belongs to the
// operand, since parse_var_const_func reads it, so `-2 ** 2` is (-2) ** 2 = 4 and `2 ** -1` needs
// no brackets.
Node Parser::parse_expr_l3() {
  Node left = parse_var_const_func();
  while (is(current_token(), TokenKind::Power)) {
    refuse_condition_as_number(left, "an operand of `**`");
    advance();
    if (is(current_token(), TokenKind::Eof)) throw invalid_syntax_err("Unexpected end of expression");
    Node right = parse_var_const_func();
    refuse_condition_as_number(right, "an operand of `**`");
    left = binary(NodeKind::Pow, std::move(left), std::move(right));
  }
  return left;
}

Node Parser::parse_var_const_func() {
  // Parentheses, signs, array elements and call arguments all recurse through this method, so a
  // guard held until it returns is held once for each open level.
  NestingGuard guard(*this);
  while (is(current_token(), TokenKind::Plus)) advance();
  const Token& t = current_token();
  switch (t.kind) {
    // Brackets leave no node of their own: a bracketed comparison keeps its kind, and the
    // arithmetic levels can still refuse it. The result skips parse_postfix, which here only
    // arrays and variables go through.
    case TokenKind::OpenParen: {
      advance();
      Node inner = parse_expr();
      expect_token(Token::of(TokenKind::CloseParen));
      advance();
      return inner;
    }
    case TokenKind::Minus: {
      advance();
      const Token& next = current_token();
      // A minus before a number literal folds into the constant, so `-3` is one node. Anything
      // else gets a Neg node: `--3` is Neg over the constant -3.
      if (is(next, TokenKind::Value) && next.number) {
        const double negated = -*next.number;
        advance();
        return Node::constant(negated);
      }
      Node operand = parse_var_const_func();
      refuse_condition_as_number(operand, "an operand of `-`");
      Node neg = Node::operation(NodeKind::Neg);
      neg.add_child(std::move(operand));
      return bounded(std::move(neg));
    }
    case TokenKind::OpenBracket: {
      advance();
      Node array = Node::operation(NodeKind::Array);
      for (;;) {
        // Testing for the bracket at the top of each round accepts both an empty `[]` and a
        // trailing comma, as in `[1, 2,]`.
        if (is(current_token(), TokenKind::CloseBracket)) break;
        Node element = parse_expr();
        refuse_condition_as_number(element, "an element of an array");
        array.add_child(std::move(element));
        if (is(current_token(), TokenKind::CloseBracket)) continue;
        if (!is(current_token(), TokenKind::Comma)) throw invalid_syntax_err("Expected comma or closing bracket");
        advance();
      }
      expect_token(Token::of(TokenKind::CloseBracket));
      advance();
      return parse_postfix(bounded(std::move(array)));
    }
    case TokenKind::Value: {
      // Both payloads are copied before advance, so nothing reads the token once the parser has
      // moved past it.
      const std::optional<double> number = t.number;
      const std::optional<bool> truth = t.truth;
      advance();
      if (truth) return Node::truth(*truth);
      return Node::constant(number.value_or(0.0));
    }
    case TokenKind::String: return Node::string(parse_string());
    case TokenKind::Identifier: {
      // These three words are matched ahead of the built-in table and the variables because their
      // arguments are string literals, read by their own methods, and not expressions.
      if (t.text == "Spot") return parse_spot();
      if (t.text == "Df") return parse_df();
      if (t.text == "RateIndex") return parse_rate_index();
      if (find_built_in(t.text) != nullptr) return parse_call(t.text);
      // A variable is never followed by a parenthesis, so the parse fails there; the last
      // such name is the one its error is about (one inside `pays`, whose amounts follow
      // each other, may parse).
      if (is(next_token(), TokenKind::OpenParen)) unknown_call_ = UnknownCall{t.text, next_token().start};
      return parse_postfix(parse_variable());
    }
    case TokenKind::Pays: return parse_pays();
    default: throw invalid_syntax_err("Expected expression, found " + t.debug_text());
  }
}

// The name must be one find_built_in knows, as the result is dereferenced untested;
// parse_var_const_func looks it up first.
Node Parser::parse_call(std::string_view name) {
  const BuiltIn& built_in = *find_built_in(name);
  // Kept so that a wrong argument count, known only after the closing parenthesis, is reported at
  // the function's name.
  const SourcePosition call_start = here();
  advance();
  Arguments args = parse_function_args(name);
  expect_token(Token::of(TokenKind::CloseParen));
  advance();
  if (args.nodes.size() < built_in.min_args || args.nodes.size() > built_in.max_args) {
    throw invalid_syntax_err("Invalid number of arguments: " + argument_range_text(built_in) + ", got " +
                                 std::to_string(args.nodes.size()),
                             call_start);
  }
  // Cvg takes string literals only, and its two dates and day counter are parsed here just to
  // report a bad one at its own argument; the node keeps the strings. Reading nodes[0] to nodes[2]
  // relies on the table's min_args for Cvg being at least 3.
  if (built_in.kind == NodeKind::Cvg) {
    for (std::size_t i = 0; i < args.nodes.size(); ++i) {
      if (args.nodes[i].kind() != NodeKind::String) {
        throw invalid_syntax_err("Invalid argument, expected string", args.starts[i]);
      }
    }
    (void)read_date(args.nodes[0].text(), args.starts[0]);
    (void)read_date(args.nodes[1].text(), args.starts[1]);
    try {
      (void)DayCounter::parse(args.nodes[2].text());
    } catch (const CvError& e) {
      throw parsing_context(e, "parsing day counter", args.starts[2]);
    }
  }
  Node call = Node::operation(built_in.kind);
  for (Node& arg : args.nodes) call.add_child(std::move(arg));
  return bounded(std::move(call));
}

// Stops at the closing parenthesis without consuming it, which is left to the caller. starts[i] is
// the position of nodes[i]. An empty list and a trailing comma are accepted, so `max(a, b,)` has
// two arguments.
Parser::Arguments Parser::parse_function_args(std::string_view function) {
  expect_token(Token::of(TokenKind::OpenParen));
  advance();
  Arguments args;
  for (;;) {
    if (is(current_token(), TokenKind::CloseParen)) return args;
    args.starts.push_back(here());
    args.nodes.push_back(parse_expr());
    // Each argument is checked as soon as it is parsed, while its condition is still the one built
    // last. The outer test spares ordinary arguments the building of the error's wording.
    if (is_condition(args.nodes.back().kind())) {
      // The flag is true for the first argument of fif alone, where `fif(a > b, ...)` can be
      // answered with the number `a - b`.
      refuse_condition_as_number(args.nodes.back(), "an argument of " + std::string(function),
                                 function == "fif" && args.nodes.size() == 1);
    }
    if (is(current_token(), TokenKind::CloseParen)) continue;
    if (!is(current_token(), TokenKind::Comma)) throw invalid_syntax_err("Expected comma or closing parenthesis");
    advance();
  }
}

// Each round wraps the node so far, so suffixes apply from left to right: `a[0][1]` indexes the
// result of `a[0]`. A method's receiver becomes the call's first child, with the arguments after
// it.
Node Parser::parse_postfix(Node node) {
  for (;;) {
    if (is(current_token(), TokenKind::Dot)) {
      advance();
      if (!is(current_token(), TokenKind::Identifier)) throw invalid_syntax_err("Expected method name");
      const std::string method = current_token().text;
      const SourcePosition method_start = here();
      advance();
      std::vector<Node> args = parse_function_args(method).nodes;
      expect_token(Token::of(TokenKind::CloseParen));
      advance();
      NodeKind kind;
      if (method == "mean") {
        if (!args.empty()) throw invalid_syntax_err("mean expects no arguments", method_start);
        kind = NodeKind::Mean;
      } else if (method == "std") {
        if (!args.empty()) throw invalid_syntax_err("std expects no arguments", method_start);
        kind = NodeKind::Std;
      } else if (method == "append") {
        if (args.size() != 1) throw invalid_syntax_err("append expects one argument", method_start);
        kind = NodeKind::Append;
        // refuse_dropped_comparison compares this count with the one before the statement, so a
        // comparison that appends on the way is not refused as having no effect.
        ++effects_;
      } else {
        throw invalid_syntax_err("Unknown method", method_start);
      }
      Node call = Node::operation(kind);
      call.add_child(std::move(node));
      for (Node& arg : args) call.add_child(std::move(arg));
      node = bounded(std::move(call));
    } else if (is(current_token(), TokenKind::OpenBracket)) {
      advance();
      Node index = parse_expr();
      refuse_condition_as_number(index, "an index");
      expect_token(Token::of(TokenKind::CloseBracket));
      advance();
      node = bounded(Node::index(std::move(node), std::move(index)));
    } else {
      return node;
    }
  }
}

Node Parser::parse_variable() {
  const std::string name = current_token().text;
  expect_not_reserved(name);
  advance();
  return Node::variable(name);
}

std::string Parser::parse_string() {
  if (!is(current_token(), TokenKind::String)) throw invalid_syntax_err("Invalid string, expected string literal");
  std::string text = current_token().text;
  advance();
  return text;
}

// With a currency first, the second string is always the quote, so a date comes third:
// `Spot("EUR")` is EUR against USD, undated, and a dated read must name its quote. With another
// name first, the second string is the date. Unlike a function's arguments, a trailing comma is
// refused, as parse_string needs a literal after it.
Node Parser::parse_spot() {
  expect_token(Token::identifier("Spot"));
  advance();
  expect_token(Token::of(TokenKind::OpenParen));
  advance();
  const std::string first = parse_string();
  // Not a currency: the name of a spot underlying.
  const std::optional<Currency> base = find_currency(first);
  std::optional<Date> date;
  // Starts as the underlying's name and is replaced by a pair only when the first string is a
  // currency.
  std::variant<FxPairTarget, std::string> target = first;
  if (base) {
    Currency quote = Currency::USD;
    if (is(current_token(), TokenKind::Comma)) {
      advance();
      const SourcePosition quote_start = here();
      quote = read_currency(parse_string(), quote_start);
      if (is(current_token(), TokenKind::Comma)) {
        advance();
        const SourcePosition date_start = here();
        date = read_date(parse_string(), date_start);
      }
    }
    target = FxPairTarget{*base, quote};
  } else if (is(current_token(), TokenKind::Comma)) {
    advance();
    // The position is taken before parse_string moves past the literal, so a bad date is reported
    // where it is written.
    const SourcePosition date_start = here();
    date = read_date(parse_string(), date_start);
  }
  expect_token(Token::of(TokenKind::CloseParen));
  advance();
  return Node::spot(std::move(target), date);
}

// The date is required and the index name optional; without one, the node is given an empty
// optional and not an empty string.
Node Parser::parse_df() {
  expect_token(Token::identifier("Df"));
  advance();
  expect_token(Token::of(TokenKind::OpenParen));
  advance();
  const SourcePosition date_start = here();
  const Date date = read_date(parse_string(), date_start);
  std::optional<std::string> index_name;
  if (is(current_token(), TokenKind::Comma)) {
    advance();
    index_name = parse_string();
  }
  expect_token(Token::of(TokenKind::CloseParen));
  advance();
  return Node::df(date, std::move(index_name));
}

Node Parser::parse_rate_index() {
  expect_token(Token::identifier("RateIndex"));
  advance();
  expect_token(Token::of(TokenKind::OpenParen));
  advance();
  std::string index_name = parse_string();
  expect_token(Token::of(TokenKind::Comma));
  advance();
  const SourcePosition start_at = here();
  const std::string start = parse_string();
  expect_token(Token::of(TokenKind::Comma));
  advance();
  const SourcePosition end_at = here();
  const std::string end = parse_string();
  expect_token(Token::of(TokenKind::CloseParen));
  advance();
  // Read once the call is complete, so a malformed call is reported before its dates.
  const Date start_date = read_date(start, start_at);
  const Date end_date = read_date(end, end_at);
  return Node::rate_index(std::move(index_name), start_date, end_date);
}

}  // namespace corvane
