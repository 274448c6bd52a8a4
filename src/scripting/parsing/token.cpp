/*
 * Gives tokens their printed form and their equality. Both work from the kind first and look at a
 * payload only for values, identifiers and strings; other kinds are fully described by their name.
 * Positions are neither compared nor printed, so a token built by Token::of can stand for an
 * expected one.
 */
#include "scripting/parsing/token.hpp"

#include <array>

#include "utils/number_text.hpp"
#include "utils/utf8.hpp"

namespace corvane {
namespace {

// Indexed by the enum's value, so the order must match TokenKind: Plus is 3 and finds "Plus". A
// name left out would still compile, shifting those after it and leaving the last one empty.
constexpr std::array<std::string_view, 41> kTokenKindNames = {
    "Value", "Identifier", "String", "Plus", "PlusAssign", "Minus", "MinusAssign", "Multiply",
    "MultiplyAssign", "Divide", "DivideAssign", "Assign", "Equal", "NotEqual", "And", "Or", "Not",
    "Pays", "On", "In", "Superior", "Inferior", "SuperiorOrEqual", "InferiorOrEqual", "OpenParen",
    "CloseParen", "OpenCurlyParen", "CloseCurlyParen", "OpenBracket", "CloseBracket", "If", "Then",
    "Else", "End", "Comma", "Dot", "Power", "For", "Semicolon", "Newline", "EOF",
};

}  // namespace

std::string_view name(TokenKind kind) { return kTokenKindNames[static_cast<std::size_t>(kind)]; }

bool operator==(const Token& a, const Token& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case TokenKind::Value:
      // Two absent numbers count as equal, which leaves truth values to be told apart by the last
      // test.
      return a.number.has_value() == b.number.has_value() && (!a.number || *a.number == *b.number) &&
             a.truth == b.truth;
    case TokenKind::Identifier:
    case TokenKind::String:
      return a.text == b.text;
    default:
      return true;
  }
}

std::string script_number_text(double x, ScriptNumberForm form) {
  return form == ScriptNumberForm::Plain ? plain_number_text(x) : debug_number_text(x);
}

std::string Token::debug_text() const {
  switch (kind) {
    case TokenKind::Value: {
      const std::string n = number ? "Some(" + script_number_text(*number, ScriptNumberForm::Debug) + ")" : "None";
      const std::string t = truth ? std::string(*truth ? "Some(true)" : "Some(false)") : "None";
      return "Value(" + n + ", " + t + ")";
    }
    case TokenKind::Identifier:
    case TokenKind::String:
      return std::string(name(kind)) + "(" + debug_quoted(text) + ")";
    default:
      return std::string(name(kind));
  }
}

}  // namespace corvane
