#include "scripting/parsing/parser.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>

#include "currencies/currency.hpp"
#include "scripting/parsing/lexer.hpp"
#include "time/day_counter.hpp"
#include "utils/closest_name.hpp"
#include "utils/cv_error.hpp"
#include "utils/utf8.hpp"

namespace corvane {
namespace {

constexpr std::array<std::string_view, 19> kReservedWords = {
    "if", "else", "and", "or", "true", "false", "Spot", "RateIndex", "Df", "pays",
    "exp", "ln", "pow", "min", "max", "cvg", "fif", "in", "range",
};

struct BuiltIn {
  std::string_view name;
  NodeKind kind;
  std::size_t min_args;
  std::size_t max_args;
};

constexpr BuiltIn kBuiltIns[] = {
    {"ln", NodeKind::Log, 1, 1},    {"exp", NodeKind::Exp, 1, 1},   {"pow", NodeKind::Pow, 2, 2},
    {"min", NodeKind::Min, 2, 100}, {"max", NodeKind::Max, 2, 100}, {"fif", NodeKind::Fif, 4, 4},
    {"cvg", NodeKind::Cvg, 3, 3},   {"range", NodeKind::Range, 2, 2},
};

const BuiltIn* find_built_in(std::string_view name) {
  for (const BuiltIn& b : kBuiltIns) {
    if (b.name == name) return &b;
  }
  return nullptr;
}

// The functions a script can call, for the note beside a call of a name that is none.
std::string unknown_function_note(std::string_view name) {
  std::string note = std::string(name) + " is not a function of the script language, whose functions are ";
  for (const BuiltIn& b : kBuiltIns) note.append(b.name).append(", ");
  return note + "Df, RateIndex and Spot";
}

// "min takes 2 to 100 arguments", "ln takes 1 argument".
std::string argument_range_text(const BuiltIn& b) {
  std::string text = std::string(b.name) + " takes " + std::to_string(b.min_args);
  if (b.max_args != b.min_args) text += " to " + std::to_string(b.max_args);
  return text + (b.max_args == 1 ? " argument" : " arguments");
}

bool is(const Token& t, TokenKind kind) { return t.kind == kind; }

std::optional<NodeKind> comparison_of(TokenKind kind) {
  switch (kind) {
    case TokenKind::Equal: return NodeKind::Equal;
    case TokenKind::NotEqual: return NodeKind::NotEqual;
    case TokenKind::Superior: return NodeKind::Superior;
    case TokenKind::SuperiorOrEqual: return NodeKind::SuperiorOrEqual;
    case TokenKind::Inferior: return NodeKind::Inferior;
    case TokenKind::InferiorOrEqual: return NodeKind::InferiorOrEqual;
    default: return std::nullopt;
  }
}

// True, FALSE: the truth values as other languages spell them. Read as names, they would be
// variables that nothing sets, and fail only when a path reads them.
std::optional<std::string_view> truth_value_meant(std::string_view name) {
  for (std::string_view word : {std::string_view("true"), std::string_view("false")}) {
    if (equal_ignoring_case(name, word)) return word;
  }
  return std::nullopt;
}

// A piece of the script an error can quote whole as the rewrite to make: on one line (so no
// comment inside) and short; past that, the error gives the pattern instead.
bool quotable(std::string_view text) { return text.size() <= 200 && text.find('\n') == std::string_view::npos; }

std::string position_text(SourcePosition at) {
  return "line " + std::to_string(at.line) + ", column " + std::to_string(at.column);
}

}  // namespace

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

Parser::Parser(std::vector<Token> tokens, SourcePosition end_of_input, std::string_view source)
    : tokens_(std::move(tokens)), end_(Token::of(TokenKind::Eof)), source_(source) {
  end_.start = end_of_input;
  end_.begin_byte = end_.end_byte = source.size();
}

Node parse_script(std::string_view text) {
  Lexer lexer(text);
  std::vector<Token> tokens = lexer.tokenize();
  return Parser(std::move(tokens), lexer.end_of_input(), text).parse();
}

// Cursor and errors.

const Token& Parser::current_token() const { return position_ < tokens_.size() ? tokens_[position_] : end_; }

const Token& Parser::raw_next_token() const { return position_ + 1 < tokens_.size() ? tokens_[position_ + 1] : end_; }

std::size_t Parser::next_position() const {
  std::size_t p = position_ + 1;
  while (p < tokens_.size() && is(tokens_[p], TokenKind::Newline)) ++p;
  return p;
}

const Token& Parser::next_token() const {
  const std::size_t p = next_position();
  return p < tokens_.size() ? tokens_[p] : end_;
}

void Parser::advance() {
  previous_end_byte_ = current_token().end_byte;
  position_ = next_position();
}

void Parser::expect_token(const Token& token) const {
  if (!(current_token() == token)) throw unexpected_token_err(token, current_token());
}

void Parser::expect_not_reserved(std::string_view name) const {
  for (std::string_view word : kReservedWords) {
    if (word == name) throw invalid_syntax_err("Reserved keyword");
  }
  if (const std::optional<std::string_view> meant = truth_value_meant(name)) {
    throw invalid_syntax_err("`" + std::string(name) +
                             "` is not a word of the script language, whose truth values are `true` and `false`: "
                             "did you mean `" + std::string(*meant) + "`?");
  }
}

CvError Parser::invalid_syntax_err(std::string_view message) const { return invalid_syntax_err(message, here()); }

CvError Parser::invalid_syntax_err(std::string_view message, SourcePosition at) const {
  CvError error = CvError::parsing("Error at " + position_text(at) + ": " + std::string(message));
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

std::string Parser::source_text(std::size_t begin_byte, std::size_t end_byte) const {
  const std::string_view text = source_.substr(std::min(begin_byte, source_.size()));
  return std::string(trim_white_space(text.substr(0, end_byte > begin_byte ? end_byte - begin_byte : 0)));
}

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
    if (is(t, TokenKind::Newline)) {
      advance();
      continue;
    }
    block.add_child(parse_expression());
  }
}

Node Parser::parse_expression() {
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
      case TokenKind::Pays: {
        Node variable = parse_variable();
        Node pays = parse_pays();
        if (is(current_token(), TokenKind::Semicolon)) advance();
        Node copy = variable.clone();
        return binary(NodeKind::Assign, std::move(variable), binary(NodeKind::Add, std::move(copy), std::move(pays)));
      }
      default: break;
    }
  }
  const std::size_t effects_before = effects_;
  Node expression = parse_expr();
  refuse_dropped_comparison(expression, effects_before);
  expect_token(Token::of(TokenKind::Semicolon));
  advance();
  return expression;
}

// A comparison standing as a statement computes a truth value and drops it: nearly always
// `==` typed for `=`, a slip that would otherwise run and leave the variable as it was. One
// that pays or appends on the way changes something, and is left as written.
void Parser::refuse_dropped_comparison(const Node& statement, std::size_t effects_before) const {
  if (!is_comparison(statement.kind()) || effects_ != effects_before || !last_comparison_) return;
  const Comparison& c = *last_comparison_;
  const std::string written = source_text(c.left_byte, c.end_byte);
  const std::string what = (quotable(written) ? "`" + written + "`" : std::string("this comparison")) +
                           " compares and drops the result; ";
  const Node& left = statement.children()[0];
  if (statement.kind() == NodeKind::Equal && left.kind() == NodeKind::Variable) {
    const std::string meant = left.var_data().name + " = " + source_text(c.right_byte, c.end_byte) + ";";
    throw invalid_syntax_err(what + "did you mean `=`" + (quotable(meant) ? ", as in `" + meant + "`?" : "?"),
                             c.operator_start);
  }
  throw invalid_syntax_err(what + "assign it to a variable or test it with if", c.operator_start);
}

Node Parser::parse_assign(Node variable) {
  expect_token(Token::of(TokenKind::Assign));
  advance();
  Node value = parse_expr();
  expect_token(Token::of(TokenKind::Semicolon));
  advance();
  return binary(NodeKind::Assign, std::move(variable), std::move(value));
}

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
    if (k == TokenKind::Eof || k == TokenKind::Semicolon || k == TokenKind::CloseParen || k == TokenKind::On ||
        k == TokenKind::In) {
      break;
    }
    amounts.push_back(parse_expr());
  }
  if (amounts.empty()) refuse_payment_without_amount();
  std::optional<Date> date;
  std::optional<Currency> currency;
  if (is(current_token(), TokenKind::On)) {
    advance();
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

// `pays on "2026-04-15"` would pay nothing: every evaluation that reaches it fails, and not
// at the place it was written. The example keeps the script's own date.
void Parser::refuse_payment_without_amount() const {
  std::string example = "pays 100";
  if (is(current_token(), TokenKind::On) && is(next_token(), TokenKind::String)) {
    example += " on \"" + next_token().text + "\"";
  }
  throw invalid_syntax_err("a payment needs an amount; write it after pays, as in `" + example + "`");
}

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
  std::vector<Node> else_statements;
  std::optional<std::size_t> else_start;
  if (is(current_token(), TokenKind::Else)) {
    advance();
    expect_token(Token::of(TokenKind::OpenCurlyParen));
    advance();
    else_statements = parse_body("Unexpected end of input in else body");
    else_start = 1 + then_statements.size();
  }
  Node node = Node::if_node(else_start);
  node.add_child(std::move(condition));
  for (Node& s : then_statements) node.add_child(std::move(s));
  for (Node& s : else_statements) node.add_child(std::move(s));
  return bounded(std::move(node));
}

Node Parser::parse_conditions() {
  Node left = parse_condition_element();
  for (;;) {
    const TokenKind k = current_token().kind;
    if (k != TokenKind::And && k != TokenKind::Or) return left;
    advance();
    Node right = parse_condition_element(true);
    left = binary(k == TokenKind::And ? NodeKind::And : NodeKind::Or, std::move(left), std::move(right));
  }
}

Node Parser::parse_condition_element(bool after_and_or) {
  const std::size_t left_byte = current_token().begin_byte;
  Node left = parse_arith_expr();
  const std::optional<NodeKind> kind = comparison_of(current_token().kind);
  if (!kind) return left;
  const SourcePosition operator_start = here();
  const std::size_t operator_byte = current_token().begin_byte;
  advance();
  const std::size_t right_byte = current_token().begin_byte;
  Node right = parse_arith_expr();
  const Comparison comparison{operator_start, left_byte, operator_byte, right_byte, previous_end_byte_};
  if (comparison_of(current_token().kind)) refuse_chained_comparison(comparison, after_and_or);
  last_comparison_ = comparison;
  return binary(*kind, std::move(left), std::move(right));
}

// 0.03 < L < 0.045 reads as a range test, but an element holds one comparison. The rest of
// the chain is read for the rewrite, so that it is made of the script's own sides. Beside an
// and or an or, which share one level and group from the left, the rewrite is bracketed to
// keep meaning the range.
void Parser::refuse_chained_comparison(const Comparison& first, bool after_and_or) {
  const SourcePosition chained_at = here();
  std::string side = source_text(first.right_byte, first.end_byte);
  std::string rewrite = source_text(first.left_byte, first.operator_byte) + " " +
                        source_text(first.operator_byte, first.right_byte) + " " + side;
  while (comparison_of(current_token().kind) && quotable(rewrite)) {
    const std::string comparison = source_text(current_token().begin_byte, current_token().end_byte);
    advance();
    const std::size_t side_byte = current_token().begin_byte;
    (void)parse_arith_expr();
    std::string next_side = source_text(side_byte, previous_end_byte_);
    rewrite += " and " + side + " " + comparison + " " + next_side;
    side = std::move(next_side);
  }
  if (!quotable(rewrite)) {
    throw invalid_syntax_err("comparisons do not chain; join them with and, as in `a < b and b < c`", chained_at);
  }
  const TokenKind next = current_token().kind;
  if (after_and_or || next == TokenKind::And || next == TokenKind::Or) rewrite = "(" + rewrite + ")";
  throw invalid_syntax_err("comparisons do not chain; write `" + rewrite + "`", chained_at);
}

Node Parser::parse_for() {
  expect_token(Token::of(TokenKind::For));
  advance();
  if (!is(current_token(), TokenKind::Identifier)) throw invalid_syntax_err("Expected variable name");
  std::string variable = current_token().text;
  expect_not_reserved(variable);
  advance();
  const Token& in = current_token();
  if (!is(in, TokenKind::In) && !(is(in, TokenKind::Identifier) && in.text == "in")) {
    throw invalid_syntax_err("Expected 'in' after variable");
  }
  advance();
  Node iterable = parse_expr();
  expect_token(Token::of(TokenKind::OpenCurlyParen));
  advance();
  std::vector<Node> body = parse_body("Unexpected end of input in for body");
  Node node = Node::for_loop(std::move(variable), std::move(iterable));
  for (Node& s : body) node.add_child(std::move(s));
  return bounded(std::move(node));
}

// Expressions.

Node Parser::parse_expr() {
  Node left = parse_condition_element();
  for (;;) {
    const TokenKind k = current_token().kind;
    if (k != TokenKind::And && k != TokenKind::Or) return left;
    advance();
    if (is(current_token(), TokenKind::Eof)) throw invalid_syntax_err("Unexpected end of expression");
    Node right = parse_condition_element(true);
    left = binary(k == TokenKind::And ? NodeKind::And : NodeKind::Or, std::move(left), std::move(right));
  }
}

Node Parser::parse_arith_expr() {
  Node left = parse_expr_l2();
  for (;;) {
    const TokenKind k = current_token().kind;
    if (k != TokenKind::Plus && k != TokenKind::Minus) return left;
    advance();
    if (is(current_token(), TokenKind::Eof)) throw invalid_syntax_err("Unexpected end of expression");
    Node right = parse_expr_l2();
    left = binary(k == TokenKind::Plus ? NodeKind::Add : NodeKind::Sub, std::move(left), std::move(right));
  }
}

Node Parser::parse_expr_l2() {
  Node left = parse_expr_l3();
  for (;;) {
    const TokenKind k = current_token().kind;
    if (k != TokenKind::Multiply && k != TokenKind::Divide) return left;
    advance();
    if (is(current_token(), TokenKind::Eof)) throw invalid_syntax_err("Unexpected end of expression");
    Node right = parse_expr_l3();
    left = binary(k == TokenKind::Multiply ? NodeKind::Mul : NodeKind::Div, std::move(left), std::move(right));
  }
}

Node Parser::parse_expr_l3() {
  Node left = parse_var_const_func();
  while (is(current_token(), TokenKind::Power)) {
    advance();
    if (is(current_token(), TokenKind::Eof)) throw invalid_syntax_err("Unexpected end of expression");
    Node right = parse_var_const_func();
    left = binary(NodeKind::Pow, std::move(left), std::move(right));
  }
  return left;
}

Node Parser::parse_var_const_func() {
  NestingGuard guard(*this);
  while (is(current_token(), TokenKind::Plus)) advance();
  const Token& t = current_token();
  switch (t.kind) {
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
      if (is(next, TokenKind::Value) && next.number) {
        const double negated = -*next.number;
        advance();
        return Node::constant(negated);
      }
      Node neg = Node::operation(NodeKind::Neg);
      neg.add_child(parse_var_const_func());
      return bounded(std::move(neg));
    }
    case TokenKind::OpenBracket: {
      advance();
      Node array = Node::operation(NodeKind::Array);
      for (;;) {
        if (is(current_token(), TokenKind::CloseBracket)) break;
        array.add_child(parse_expr());
        if (is(current_token(), TokenKind::CloseBracket)) continue;
        if (!is(current_token(), TokenKind::Comma)) throw invalid_syntax_err("Expected comma or closing bracket");
        advance();
      }
      expect_token(Token::of(TokenKind::CloseBracket));
      advance();
      return parse_postfix(bounded(std::move(array)));
    }
    case TokenKind::Value: {
      const std::optional<double> number = t.number;
      const std::optional<bool> truth = t.truth;
      advance();
      if (truth) return Node::truth(*truth);
      return Node::constant(number.value_or(0.0));
    }
    case TokenKind::String: return Node::string(parse_string());
    case TokenKind::Identifier: {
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

Node Parser::parse_call(std::string_view name) {
  const BuiltIn& built_in = *find_built_in(name);
  const SourcePosition call_start = here();
  advance();
  Arguments args = parse_function_args();
  expect_token(Token::of(TokenKind::CloseParen));
  advance();
  if (args.nodes.size() < built_in.min_args || args.nodes.size() > built_in.max_args) {
    throw invalid_syntax_err("Invalid number of arguments: " + argument_range_text(built_in) + ", got " +
                                 std::to_string(args.nodes.size()),
                             call_start);
  }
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

Parser::Arguments Parser::parse_function_args() {
  expect_token(Token::of(TokenKind::OpenParen));
  advance();
  Arguments args;
  for (;;) {
    if (is(current_token(), TokenKind::CloseParen)) return args;
    args.starts.push_back(here());
    args.nodes.push_back(parse_expr());
    if (is(current_token(), TokenKind::CloseParen)) continue;
    if (!is(current_token(), TokenKind::Comma)) throw invalid_syntax_err("Expected comma or closing parenthesis");
    advance();
  }
}

Node Parser::parse_postfix(Node node) {
  for (;;) {
    if (is(current_token(), TokenKind::Dot)) {
      advance();
      if (!is(current_token(), TokenKind::Identifier)) throw invalid_syntax_err("Expected method name");
      const std::string method = current_token().text;
      const SourcePosition method_start = here();
      advance();
      std::vector<Node> args = parse_function_args().nodes;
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

Node Parser::parse_spot() {
  expect_token(Token::identifier("Spot"));
  advance();
  expect_token(Token::of(TokenKind::OpenParen));
  advance();
  const std::string first = parse_string();
  // Not a currency: the name of a spot underlying.
  const std::optional<Currency> base = find_currency(first);
  std::optional<Date> date;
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
    const SourcePosition date_start = here();
    date = read_date(parse_string(), date_start);
  }
  expect_token(Token::of(TokenKind::CloseParen));
  advance();
  return Node::spot(std::move(target), date);
}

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
