// The slips a script's author makes most (a comparison kept or dropped, `=` in a condition,
// `else if`, a chained comparison, a payment without an amount), each refused where it stands
// with the rewrite the language takes, quoted from the script's own text where it fits.
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>

#include "scripting/parsing/internal/parser_support.hpp"
#include "scripting/parsing/parser.hpp"
#include "utils/cv_error.hpp"
#include "utils/internal_fault.hpp"

namespace corvane {

using internal::comparison_of;
using internal::is;
using internal::is_condition;

namespace {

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

// A piece of the script an error can quote whole as the rewrite to make: on one line (so no
// comment inside) and short; past that, the error gives the pattern instead.
bool quotable(std::string_view text) { return text.size() <= 200 && text.find('\n') == std::string_view::npos; }

}  // namespace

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

// `pays on "2026-04-15"` would pay nothing: every evaluation that reaches it fails, and not
// at the place it was written. The example keeps the script's own date.
void Parser::refuse_payment_without_amount() const {
  std::string example = "pays 100";
  if (is(current_token(), TokenKind::On) && is(next_token(), TokenKind::String)) {
    example += " on \"" + next_token().text + "\"";
  }
  throw invalid_syntax_err("a payment needs an amount; write it after pays, as in `" + example + "`");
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

}  // namespace corvane
