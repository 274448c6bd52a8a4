/*
 * Turns a token list into a Block of statements by recursive descent. The cursor steps over line
 * breaks, and parse_expression picks a statement's form from its first token plus one token of raw
 * lookahead, then hands over to the method for that form. Updates and payments into a variable are
 * rewritten as plain assignments, so the tree has a single form for storing a value. Two pieces of
 * state tie the methods together: last_condition_ holds the places of the condition built last and
 * effects_ counts payments, so a refusal check must run straight after the expression it judges,
 * before more is parsed.
 */
#include "scripting/parsing/parser.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>

#include "currencies/currency.hpp"
#include "scripting/parsing/built_in_functions.hpp"
#include "scripting/parsing/internal/parser_support.hpp"
#include "scripting/parsing/lexer.hpp"
#include "utils/closest_name.hpp"
#include "utils/cv_error.hpp"
#include "utils/utf8.hpp"

namespace corvane {

using internal::ComparisonOperator;
using internal::comparison_of;
using internal::is;
using internal::is_condition;

namespace {

// Matched with exact case: `Spot` is refused as a loop variable, while `spot` passes this list.
constexpr std::array<std::string_view, 19> kReservedWords = {
    "if", "else", "and", "or", "true", "false", "Spot", "RateIndex", "Df", "pays",
    "exp", "ln", "pow", "min", "max", "cvg", "fif", "in", "range",
};

// True, FALSE: the truth values as other languages spell them. Read as names, they would be
// variables that nothing sets, and fail only when a path reads them.
std::optional<std::string_view> truth_value_meant(std::string_view name) {
  for (std::string_view word : {std::string_view("true"), std::string_view("false")}) {
    if (equal_ignoring_case(name, word)) return word;
  }
  return std::nullopt;
}

std::string position_text(SourcePosition at) {
  return "line " + std::to_string(at.line) + ", column " + std::to_string(at.column);
}

}  // namespace

Parser::Parser(std::vector<Token> tokens, SourcePosition end_of_input, std::string_view source)
    : tokens_(std::move(tokens)), end_(Token::of(TokenKind::Eof)), source_(source) {
  end_.start = end_of_input;
  end_.begin_byte = end_.end_byte = source.size();
}

Node parse_script(std::string_view text) {
  Lexer lexer(text);
  // Must run before end_of_input() is asked for, because the lexer moves that position forward as
  // it reads tokens.
  std::vector<Token> tokens = lexer.tokenize();
  return Parser(std::move(tokens), lexer.end_of_input(), text).parse();
}

// Cursor and errors.

const Token& Parser::current_token() const { return position_ < tokens_.size() ? tokens_[position_] : end_; }

// Unlike next_token(), this sees line breaks, so a name and an `=` on separate lines are not taken
// for an assignment by parse_expression.
const Token& Parser::raw_next_token() const { return position_ + 1 < tokens_.size() ? tokens_[position_ + 1] : end_; }

// With a name at index 0, two line breaks and then `=`, this returns 3. The result may lie at or
// past the end of tokens_; the token accessors test the bound and give the end token there, so
// advancing at the end does no harm.
std::size_t Parser::next_position() const {
  std::size_t p = position_ + 1;
  while (p < tokens_.size() && is(tokens_[p], TokenKind::Newline)) ++p;
  return p;
}

const Token& Parser::next_token() const {
  const std::size_t p = next_position();
  return p < tokens_.size() ? tokens_[p] : end_;
}

// The byte is saved before the move, so it marks the end of the token itself, without the blanks
// or line breaks after it. Conditions use it as the end of their right side.
void Parser::advance() {
  previous_end_byte_ = current_token().end_byte;
  position_ = next_position();
}

// Only checks; the cursor stays put, and the caller advances once the token is accepted.
void Parser::expect_token(const Token& token) const {
  if (!(current_token() == token)) throw unexpected_token_err(token, current_token());
}

void Parser::expect_not_reserved(std::string_view name) const {
  for (std::string_view word : kReservedWords) {
    if (word == name) throw invalid_syntax_err("Reserved keyword");
  }
  // Comes after the exact matches, since truth_value_meant also accepts `true` itself; by now only
  // other spellings such as `True` can reach it.
  if (const std::optional<std::string_view> meant = truth_value_meant(name)) {
    throw invalid_syntax_err("`" + std::string(name) +
                             "` is not a word of the script language, whose truth values are `true` and `false`: "
                             "did you mean `" + std::string(*meant) + "`?");
  }
}

CvError Parser::invalid_syntax_err(std::string_view message) const { return invalid_syntax_err(message, here()); }

CvError Parser::invalid_syntax_err(std::string_view message, SourcePosition at) const {
  CvError error = CvError::parsing("Error at " + position_text(at) + ": " + std::string(message));
  // In `Sqrt(x)` the parenthesis stands at column 5, so an error at that very place gets the note,
  // while an error elsewhere in the script does not, even with unknown_call_ still set.
  if (unknown_call_ && unknown_call_->parenthesis == at) {
    return std::move(error).with_note(unknown_function_note(unknown_call_->name));
  }
  return error;
}

CvError Parser::nesting_error() const {
  return invalid_syntax_err("Script nesting exceeds the limit of " + std::to_string(kMaxScriptNesting) + " levels");
}

CvError Parser::height_error() const {
  return invalid_syntax_err("Script tree height exceeds the limit of " + std::to_string(kMaxScriptTreeHeight) +
                            " levels");
}

CvError Parser::unexpected_token_err(const Token& expected, const Token& found) const {
  return invalid_syntax_err("Expected token " + expected.debug_text() + ", found " + found.debug_text());
}

CvError Parser::parsing_context(const CvError& inner, std::string_view text, SourcePosition at) const {
  return CvError::context(std::string(text) + " at " + position_text(at), inner);
}

// Both offsets are clamped: a start past the text, or an end at or before the start, gives an
// empty string, and an end past the text stops at its last byte. From "a < b", bytes 0 to 2 give
// "a".
std::string Parser::source_text(std::size_t begin_byte, std::size_t end_byte) const {
  const std::string_view text = source_.substr(std::min(begin_byte, source_.size()));
  return std::string(trim_white_space(text.substr(0, end_byte > begin_byte ? end_byte - begin_byte : 0)));
}

// Checks a node once its children are in place: height 256 passes and 257 throws, with the error
// at the cursor.
Node Parser::bounded(Node node) const {
  if (node.height() > kMaxScriptTreeHeight) throw height_error();
  return node;
}

Node Parser::binary(NodeKind kind, Node left, Node right) const {
  Node node = Node::operation(kind);
  node.add_child(std::move(left));
  node.add_child(std::move(right));
  return bounded(std::move(node));
}

// The caller passes the place of the string, because the cursor has already moved past it when the
// date is found not to read.
Date Parser::read_date(const std::string& text, SourcePosition at) const {
  try {
    return Date::parse(text, "%Y-%m-%d");
  } catch (const CvError& e) {
    throw parsing_context(e, "parsing date", at);
  }
}

Currency Parser::read_currency(const std::string& text, SourcePosition at) const {
  try {
    return parse_currency(text);
  } catch (const CvError& e) {
    throw parsing_context(e, "parsing currency", at);
  }
}

// Script and statements.

Node Parser::parse() {
  Node block = Node::block();
  for (;;) {
    const Token& t = current_token();
    if (is(t, TokenKind::Eof)) return block;
    // advance() skips the breaks that follow a token, so this branch serves those that open the
    // text.
    if (is(t, TokenKind::Newline)) {
      advance();
      continue;
    }
    block.add_child(parse_expression());
  }
}

Node Parser::parse_expression() {
  // Held until the statement is fully read. Statements in a body come back through here, so each
  // enclosing if or for still has its own guard alive.
  NestingGuard guard(*this);
  const Token& t = current_token();
  switch (t.kind) {
    case TokenKind::Pays: {
      Node pays = parse_pays();
      if (is(current_token(), TokenKind::Semicolon)) advance();
      return pays;
    }
    case TokenKind::If: return parse_if();
    case TokenKind::For: return parse_for();
    case TokenKind::Eof: throw invalid_syntax_err("Unexpected end of expression");
    default: break;
  }
  if (is(t, TokenKind::Identifier)) {
    switch (raw_next_token().kind) {
      case TokenKind::Assign: return parse_assign(parse_variable());
      case TokenKind::PlusAssign:
      case TokenKind::MinusAssign:
      case TokenKind::MultiplyAssign:
      case TokenKind::DivideAssign: return parse_compound_assign(parse_variable());
      // `x pays 10;` becomes x = x + (pays 10), so the payment is both made and added to the
      // variable.
      case TokenKind::Pays: {
        Node variable = parse_variable();
        Node pays = parse_pays();
        if (is(current_token(), TokenKind::Semicolon)) advance();
        // Cloned in a statement of its own: the order in which call arguments are evaluated is not
        // fixed, so a clone written inside the call could read a variable already moved from.
        Node copy = variable.clone();
        return binary(NodeKind::Assign, std::move(variable), binary(NodeKind::Add, std::move(copy), std::move(pays)));
      }
      default: break;
    }
  }
  const std::size_t effects_before = effects_;
  Node expression = parse_expr();
  // Runs before the semicolon is checked, so a dropped comparison is reported as such even when
  // its `;` is missing too. The earlier count shows whether a payment was built inside the
  // expression.
  refuse_dropped_comparison(expression, effects_before);
  expect_token(Token::of(TokenKind::Semicolon));
  advance();
  return expression;
}

Node Parser::parse_assign(Node variable) {
  expect_token(Token::of(TokenKind::Assign));
  advance();
  Node value = parse_expr();
  refuse_kept_condition(variable, value, std::nullopt);
  expect_token(Token::of(TokenKind::Semicolon));
  advance();
  return binary(NodeKind::Assign, std::move(variable), std::move(value));
}

// `x -= a - b` becomes x = x - (a - b), as the whole right side is parsed first: with x = 10, a =
// 5 and b = 2 the result is 7, not 3. The initial Add stands for `+=`.
Node Parser::parse_compound_assign(Node variable) {
  NodeKind kind = NodeKind::Add;
  switch (current_token().kind) {
    case TokenKind::MinusAssign: kind = NodeKind::Sub; break;
    case TokenKind::MultiplyAssign: kind = NodeKind::Mul; break;
    case TokenKind::DivideAssign: kind = NodeKind::Div; break;
    default: break;
  }
  advance();
  Node value = parse_expr();
  refuse_kept_condition(variable, value, kind);
  expect_token(Token::of(TokenKind::Semicolon));
  advance();
  Node copy = variable.clone();
  return binary(NodeKind::Assign, std::move(variable), binary(kind, std::move(copy), std::move(value)));
}

Node Parser::parse_pays() {
  expect_token(Token::of(TokenKind::Pays));
  advance();
  std::vector<Node> amounts;
  for (;;) {
    const TokenKind k = current_token().kind;
    // A line break is not among the stops, since advance() has skipped it; without a semicolon, an
    // expression on the next line is read as a further amount.
    if (k == TokenKind::Eof || k == TokenKind::Semicolon || k == TokenKind::CloseParen || k == TokenKind::On ||
        k == TokenKind::In) {
      break;
    }
    amounts.push_back(parse_expr());
    refuse_condition_as_number(amounts.back(), "a payment's amount");
  }
  if (amounts.empty()) refuse_payment_without_amount();
  std::optional<Date> date;
  std::optional<Currency> currency;
  // The date clause is read before the currency clause; an On that follows the currency is left
  // for the caller.
  if (is(current_token(), TokenKind::On)) {
    advance();
    // Taken before parse_string moves the cursor, so a bad date is reported where its text starts.
    const SourcePosition at = here();
    date = read_date(parse_string(), at);
  }
  if (is(current_token(), TokenKind::In)) {
    advance();
    const SourcePosition at = here();
    currency = read_currency(parse_string(), at);
  }
  Node pays = Node::pays(date, currency);
  for (Node& amount : amounts) pays.add_child(std::move(amount));
  ++effects_;
  return bounded(std::move(pays));
}

// Expects the cursor just past the opening brace and consumes the closing one; an empty body gives
// an empty vector. The end of input is tested here so that the error names the body left open, not
// merely an unexpected end of expression.
std::vector<Node> Parser::parse_body(std::string_view end_of_input_message) {
  std::vector<Node> statements;
  for (;;) {
    const Token& t = current_token();
    if (is(t, TokenKind::CloseCurlyParen)) break;
    if (is(t, TokenKind::Eof)) throw invalid_syntax_err(end_of_input_message);
    statements.push_back(parse_expression());
  }
  advance();
  return statements;
}

Node Parser::parse_if() {
  expect_token(Token::of(TokenKind::If));
  advance();
  Node condition = parse_conditions();
  expect_token(Token::of(TokenKind::OpenCurlyParen));
  advance();
  std::vector<Node> then_statements = parse_body("Unexpected end of input in if body");
  if (at_elif()) {
    refuse_else_if("`" + current_token().text + "` is not a word", here(), next_position());
  }
  std::vector<Node> else_statements;
  std::optional<std::size_t> else_start;
  if (is(current_token(), TokenKind::Else)) {
    advance();
    if (is(current_token(), TokenKind::If)) refuse_else_if("`else if` is not a form", here(), next_position());
    expect_token(Token::of(TokenKind::OpenCurlyParen));
    advance();
    else_statements = parse_body("Unexpected end of input in else body");
    // The index of the first else statement among the node's children, where child 0 is the
    // condition: two then statements give 3. An empty else still sets it, to the number of
    // children, whereas no else leaves it unset.
    else_start = 1 + then_statements.size();
  }
  Node node = Node::if_node(else_start);
  node.add_child(std::move(condition));
  for (Node& s : then_statements) node.add_child(std::move(s));
  for (Node& s : else_statements) node.add_child(std::move(s));
  return bounded(std::move(node));
}

// Joins elements strictly left to right, with `and` and `or` at the same rank: `a or b and c` is
// built as (a or b) and c. left_byte stays at the first element, so the recorded left side of each
// join covers everything read before its operator.
Node Parser::parse_conditions() {
  const std::size_t left_byte = current_token().begin_byte;
  Node left = parse_condition_element();
  if (is(current_token(), TokenKind::Assign) && !is_condition(left.kind())) refuse_assignment_in_condition(left_byte);
  for (;;) {
    const TokenKind k = current_token().kind;
    if (k != TokenKind::And && k != TokenKind::Or) return left;
    const SourcePosition operator_start = here();
    const std::size_t operator_byte = current_token().begin_byte;
    advance();
    const std::size_t right_byte = current_token().begin_byte;
    Node right = parse_condition_element(true);
    if (is(current_token(), TokenKind::Assign) && !is_condition(right.kind())) {
      refuse_assignment_in_condition(right_byte);
    }
    left = join_conditions(k, std::move(left), std::move(right),
                           Condition{operator_start, left_byte, operator_byte, right_byte, previous_end_byte_});
  }
}

Node Parser::join_conditions(TokenKind kind, Node left, Node right, const Condition& where) {
  Node joined = binary(kind == TokenKind::And ? NodeKind::And : NodeKind::Or, std::move(left), std::move(right));
  // Set after both sides are built, replacing what their own comparisons recorded, so that the
  // outermost condition is the one described.
  last_condition_ = where;
  return joined;
}

Node Parser::parse_condition_element(bool after_and_or) {
  const std::size_t left_byte = current_token().begin_byte;
  Node left = parse_arith_expr();
  const ComparisonOperator* comparison = comparison_of(current_token().kind);
  if (comparison == nullptr) return left;
  // The left side is judged before the right is parsed, because a condition inside the right side
  // would overwrite last_condition_ and the error would point at the wrong operator.
  refuse_condition_as_number(left, comparison->operand_use);
  const SourcePosition operator_start = here();
  const std::size_t operator_byte = current_token().begin_byte;
  advance();
  const std::size_t right_byte = current_token().begin_byte;
  Node right = parse_arith_expr();
  refuse_condition_as_number(right, comparison->operand_use);
  // For "a < b" at the start of the text the bytes are 0, 2, 4 and 5. The end is that of the last
  // token of the right side, as the cursor already stands on the token after it.
  const Condition where{operator_start, left_byte, operator_byte, right_byte, previous_end_byte_};
  if (comparison_of(current_token().kind)) refuse_chained_comparison(where, after_and_or);
  Node compared = binary(comparison->node, std::move(left), std::move(right));
  last_condition_ = where;
  return compared;
}

Node Parser::parse_for() {
  expect_token(Token::of(TokenKind::For));
  advance();
  if (!is(current_token(), TokenKind::Identifier)) throw invalid_syntax_err("Expected variable name");
  std::string variable = current_token().text;
  // Checked before advancing, so the error stands at the name and not at the word after it.
  expect_not_reserved(variable);
  advance();
  const Token& in = current_token();
  // The word is accepted both as its own token kind and as an identifier spelled `in`.
  if (!is(in, TokenKind::In) && !(is(in, TokenKind::Identifier) && in.text == "in")) {
    throw invalid_syntax_err("Expected 'in' after variable");
  }
  advance();
  Node iterable = parse_expr();
  refuse_condition_as_number(iterable, "the array a loop runs over");
  expect_token(Token::of(TokenKind::OpenCurlyParen));
  advance();
  std::vector<Node> body = parse_body("Unexpected end of input in for body");
  Node node = Node::for_loop(std::move(variable), std::move(iterable));
  for (Node& s : body) node.add_child(std::move(s));
  return bounded(std::move(node));
}

}  // namespace corvane
