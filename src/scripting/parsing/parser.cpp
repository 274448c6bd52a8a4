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
#include "utils/internal_fault.hpp"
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

struct ComparisonOperator {
  TokenKind token;
  NodeKind node;
  std::string_view operand_use;  // as a refusal of a condition for an operand says it
};

constexpr ComparisonOperator kComparisons[] = {
    {TokenKind::Equal, NodeKind::Equal, "an operand of `==`"},
    {TokenKind::NotEqual, NodeKind::NotEqual, "an operand of `!=`"},
    {TokenKind::Superior, NodeKind::Superior, "an operand of `>`"},
    {TokenKind::SuperiorOrEqual, NodeKind::SuperiorOrEqual, "an operand of `>=`"},
    {TokenKind::Inferior, NodeKind::Inferior, "an operand of `<`"},
    {TokenKind::InferiorOrEqual, NodeKind::InferiorOrEqual, "an operand of `<=`"},
};

const ComparisonOperator* comparison_of(TokenKind kind) {
  for (const ComparisonOperator& c : kComparisons) {
    if (c.token == kind) return &c;
  }
  return nullptr;
}

// What an if tests: a comparison, or conditions joined by and or or. Nothing else takes one.
bool is_condition(NodeKind kind) { return is_comparison(kind) || kind == NodeKind::And || kind == NodeKind::Or; }

// The words other languages chain an alternative condition with.
constexpr std::array<std::string_view, 3> kElseIfWords = {"elif", "elsif", "elseif"};

// fif takes the number whose sign decides, positive where `a > b` holds: a - b, and b - a for
// `a < b`. None for == and !=, which hold at a point and have no side.
std::optional<std::string> number_whose_sign_decides(const Node& comparison, const std::string& left_text,
                                                     const std::string& right_text) {
  bool left_is_larger = true;
  switch (comparison.kind()) {
    case NodeKind::Superior:
    case NodeKind::SuperiorOrEqual: break;
    case NodeKind::Inferior:
    case NodeKind::InferiorOrEqual: left_is_larger = false; break;
    default: return std::nullopt;
  }
  const Node& smaller = comparison.children()[left_is_larger ? 1 : 0];
  const std::string& smaller_text = left_is_larger ? right_text : left_text;
  // A sum subtracted whole keeps its brackets: 0.04 - (L + s), not 0.04 - L + s.
  const bool bracketed = smaller.kind() == NodeKind::Add || smaller.kind() == NodeKind::Sub;
  return (left_is_larger ? left_text : right_text) + " - " + (bracketed ? "(" + smaller_text + ")" : smaller_text);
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
  if (!is_comparison(statement.kind()) || effects_ != effects_before) return;
  const Condition& c = condition_built_last(statement);
  const std::string written = source_text(c.left_byte, c.end_byte);
  const std::string what = (quotable(written) ? "`" + written + "`" : std::string("this comparison")) +
                           " compares and drops the result; ";
  const Node& left = statement.children()[0];
  if (statement.kind() == NodeKind::Equal && left.kind() == NodeKind::Variable) {
    const std::string meant = left.var_data().name + " = " + source_text(c.right_byte, c.end_byte) + ";";
    throw invalid_syntax_err(what + "did you mean `=`" + (quotable(meant) ? ", as in `" + meant + "`?" : "?"),
                             c.operator_start);
  }
  const std::string tested = "if " + written + " { ... }";
  throw invalid_syntax_err(what + "test it with if" + (quotable(written) ? ", as in `" + tested + "`" : std::string()),
                           c.operator_start);
}

const Parser::Condition& Parser::condition_built_last(const Node& value) const {
  if (!last_condition_) throw InternalFault("a " + std::string(name(value.kind())) + " node was built unplaced");
  return *last_condition_;
}

// `called = L < 0.04;` would keep a truth value, which no arithmetic, payment or comparison
// takes later; the flag meant is a number that an if sets.
void Parser::refuse_kept_condition(const Node& variable, const Node& value, std::optional<NodeKind> update) const {
  if (!is_condition(value.kind())) return;
  const Condition& c = condition_built_last(value);
  const std::string& name = variable.var_data().name;
  const std::string condition = source_text(c.left_byte, c.end_byte);
  std::string what = is_comparison(value.kind()) ? "a comparison" : "a condition";
  std::string rewrite;
  if (!update) {
    what += " cannot be kept in a variable";
    rewrite = name + " = 0; if " + condition + " { " + name + " = 1; }";
  } else if (*update == NodeKind::Add || *update == NodeKind::Sub) {
    const bool added = *update == NodeKind::Add;
    what += added ? " cannot be added to a variable" : " cannot be subtracted from a variable";
    rewrite = "if " + condition + " { " + name + (added ? " += 1; }" : " -= 1; }");
  } else {
    what += " cannot scale a variable";
  }
  if (!rewrite.empty() && quotable(rewrite)) {
    throw invalid_syntax_err(what + ": write `" + rewrite + "`", c.operator_start);
  }
  throw invalid_syntax_err(what + ": test it with if and set the variable in its branches", c.operator_start);
}

void Parser::refuse_condition_as_number(const Node& value, std::string_view use, bool sign_of_fif) const {
  if (!is_condition(value.kind())) return;
  const Condition& c = condition_built_last(value);
  const std::string what =
      (is_comparison(value.kind()) ? "a comparison cannot be " : "a condition cannot be ") + std::string(use) + ": ";
  if (sign_of_fif && is_comparison(value.kind())) {
    const std::optional<std::string> sign = number_whose_sign_decides(
        value, source_text(c.left_byte, c.operator_byte), source_text(c.right_byte, c.end_byte));
    if (sign && quotable(*sign)) {
      throw invalid_syntax_err(what + "fif's first argument is the number whose sign decides, here `" + *sign + "`",
                               c.operator_start);
    }
  }
  const std::string condition = source_text(c.left_byte, c.end_byte);
  const std::string example = "x = 0; if " + condition + " { x = 1; }";
  throw invalid_syntax_err(what + "test it with if and use a number set in its branches" +
                               (quotable(example) ? ", as in `" + example + "`" : std::string()),
                           c.operator_start);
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
    else_start = 1 + then_statements.size();
  }
  Node node = Node::if_node(else_start);
  node.add_child(std::move(condition));
  for (Node& s : then_statements) node.add_child(std::move(s));
  for (Node& s : else_statements) node.add_child(std::move(s));
  return bounded(std::move(node));
}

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
  last_condition_ = where;
  return joined;
}

Node Parser::parse_condition_element(bool after_and_or) {
  const std::size_t left_byte = current_token().begin_byte;
  Node left = parse_arith_expr();
  const ComparisonOperator* comparison = comparison_of(current_token().kind);
  if (comparison == nullptr) return left;
  refuse_condition_as_number(left, comparison->operand_use);
  const SourcePosition operator_start = here();
  const std::size_t operator_byte = current_token().begin_byte;
  advance();
  const std::size_t right_byte = current_token().begin_byte;
  Node right = parse_arith_expr();
  refuse_condition_as_number(right, comparison->operand_use);
  const Condition where{operator_start, left_byte, operator_byte, right_byte, previous_end_byte_};
  if (comparison_of(current_token().kind)) refuse_chained_comparison(where, after_and_or);
  Node compared = binary(comparison->node, std::move(left), std::move(right));
  last_condition_ = where;
  return compared;
}

// `if alive = 1 {`: `=` typed for `==`, which the if would otherwise meet as a bare token.
// The right side is read for the rewrite, so that it is the script's own.
void Parser::refuse_assignment_in_condition(std::size_t left_byte) {
  const SourcePosition at = here();
  const std::string left = source_text(left_byte, current_token().begin_byte);
  advance();
  const std::size_t right_byte = current_token().begin_byte;
  (void)parse_arith_expr();
  const std::string meant = left + " == " + source_text(right_byte, previous_end_byte_);
  throw invalid_syntax_err(std::string("`=` assigns, and a condition compares: did you mean `==`") +
                               (quotable(meant) ? ", as in `" + meant + "`?" : "?"),
                           at);
}

bool Parser::at_elif() const {
  const Token& t = current_token();
  if (!is(t, TokenKind::Identifier)) return false;
  if (std::find(kElseIfWords.begin(), kElseIfWords.end(), t.text) == kElseIfWords.end()) return false;
  // A statement that assigns to, pays into, calls a method of or indexes a variable so named.
  switch (next_token().kind) {
    case TokenKind::Assign:
    case TokenKind::PlusAssign:
    case TokenKind::MinusAssign:
    case TokenKind::MultiplyAssign:
    case TokenKind::DivideAssign:
    case TokenKind::Pays:
    case TokenKind::Dot:
    case TokenKind::OpenBracket:
    case TokenKind::Semicolon: return false;
    default: return true;
  }
}

// Other languages chain an alternative with `else if` or `elif`; here an else takes a block,
// and the second if nests in it. The rewrite quotes the script's if where it fits on a line,
// found by its braces alone: the condition holds none, and the block's nest is counted.
void Parser::refuse_else_if(std::string_view what, SourcePosition slip, std::size_t condition_token) const {
  std::string rewrite = "else { if ... { ... } }";
  std::size_t open = condition_token;
  while (open < tokens_.size() && !is(tokens_[open], TokenKind::OpenCurlyParen) &&
         !is(tokens_[open], TokenKind::CloseCurlyParen) && !is(tokens_[open], TokenKind::Semicolon)) {
    ++open;
  }
  if (open > condition_token && open < tokens_.size() && is(tokens_[open], TokenKind::OpenCurlyParen)) {
    const std::string condition = source_text(tokens_[condition_token].begin_byte, tokens_[open].begin_byte);
    std::size_t depth = 0;
    std::size_t close = open;
    for (; close < tokens_.size(); ++close) {
      if (is(tokens_[close], TokenKind::OpenCurlyParen)) ++depth;
      if (is(tokens_[close], TokenKind::CloseCurlyParen) && --depth == 0) break;
    }
    const std::string whole =
        close < tokens_.size()
            ? "else { if " + condition + " " + source_text(tokens_[open].begin_byte, tokens_[close].end_byte) + " }"
            : std::string();
    if (!whole.empty() && quotable(whole)) {
      rewrite = whole;
    } else if (quotable(condition)) {
      rewrite = "else { if " + condition + " { ... } }";
    }
  }
  throw invalid_syntax_err(std::string(what) + " of the script language, whose else takes a block: did you mean `" +
                               rewrite + "`?",
                           slip);
}

// 0.03 < L < 0.045 reads as a range test, but an element holds one comparison. The rest of
// the chain is read for the rewrite, so that it is made of the script's own sides. Beside an
// and or an or, which share one level and group from the left, the rewrite is bracketed to
// keep meaning the range.
void Parser::refuse_chained_comparison(const Condition& first, bool after_and_or) {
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
  refuse_condition_as_number(iterable, "the array a loop runs over");
  expect_token(Token::of(TokenKind::OpenCurlyParen));
  advance();
  std::vector<Node> body = parse_body("Unexpected end of input in for body");
  Node node = Node::for_loop(std::move(variable), std::move(iterable));
  for (Node& s : body) node.add_child(std::move(s));
  return bounded(std::move(node));
}

// Expressions.

Node Parser::parse_expr() {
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

Node Parser::parse_arith_expr() {
  Node left = parse_expr_l2();
  for (;;) {
    const TokenKind k = current_token().kind;
    if (k != TokenKind::Plus && k != TokenKind::Minus) return left;
    const std::string_view use = k == TokenKind::Plus ? "an operand of `+`" : "an operand of `-`";
    refuse_condition_as_number(left, use);
    advance();
    if (is(current_token(), TokenKind::Eof)) throw invalid_syntax_err("Unexpected end of expression");
    Node right = parse_expr_l2();
    refuse_condition_as_number(right, use);
    left = binary(k == TokenKind::Plus ? NodeKind::Add : NodeKind::Sub, std::move(left), std::move(right));
  }
}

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
  Arguments args = parse_function_args(name);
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

Parser::Arguments Parser::parse_function_args(std::string_view function) {
  expect_token(Token::of(TokenKind::OpenParen));
  advance();
  Arguments args;
  for (;;) {
    if (is(current_token(), TokenKind::CloseParen)) return args;
    args.starts.push_back(here());
    args.nodes.push_back(parse_expr());
    if (is_condition(args.nodes.back().kind())) {
      refuse_condition_as_number(args.nodes.back(), "an argument of " + std::string(function),
                                 function == "fif" && args.nodes.size() == 1);
    }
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
