// Token: one token of the payoff script language, as the lexer reads it and the parser
// compares and prints it, with where it starts in its script. Its debug text ("Plus",
// Identifier("x"), Value(Some(1.5), None)) is part of the parser's messages.
//
//   Token t = Token::number(1.5);   // t.debug_text() == "Value(Some(1.5), None)"
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace corvane {

// The 41 kinds, in this order.
enum class TokenKind : std::uint8_t {
  Value, Identifier, String, Plus, PlusAssign, Minus, MinusAssign, Multiply, MultiplyAssign,
  Divide, DivideAssign, Assign, Equal, NotEqual, And, Or, Not, Pays, On, In, Superior,
  Inferior, SuperiorOrEqual, InferiorOrEqual, OpenParen, CloseParen, OpenCurlyParen,
  CloseCurlyParen, OpenBracket, CloseBracket, If, Then, Else, End, Comma, Dot, Power, For,
  Semicolon, Newline, Eof,
};

// The kind's name as the debug text prints it ("Plus", "EOF").
std::string_view name(TokenKind kind);

// A place in a script as its reader sees it: the line and the column within that line, both
// counting characters (not bytes) from 1. Only a line feed ends a line, so a CR LF line end
// counts as one, and a tab is one column like any other character.
struct SourcePosition {
  std::size_t line = 1;
  std::size_t column = 1;

  friend bool operator==(const SourcePosition&, const SourcePosition&) = default;
};

struct Token {
  TokenKind kind = TokenKind::Eof;
  // A Value token holds exactly one of these: a number literal or true/false.
  std::optional<double> number;
  std::optional<bool> truth;
  // The word of an Identifier, the contents of a String.
  std::string text;
  // Where its first character stands; set by the lexer.
  SourcePosition start;
  // Where its text lies in the script, in bytes, from the first up to but not including
  // end_byte: what an error quotes of the script. Set by the lexer.
  std::size_t begin_byte = 0;
  std::size_t end_byte = 0;

  static Token of(TokenKind kind) { return Token{kind, std::nullopt, std::nullopt, {}, {}, 0, 0}; }
  static Token number_value(double x) { return Token{TokenKind::Value, x, std::nullopt, {}, {}, 0, 0}; }
  static Token truth_value(bool b) { return Token{TokenKind::Value, std::nullopt, b, {}, {}, 0, 0}; }
  static Token identifier(std::string word) { return Token{TokenKind::Identifier, std::nullopt, std::nullopt, std::move(word), {}, 0, 0}; }
  static Token string(std::string contents) { return Token{TokenKind::String, std::nullopt, std::nullopt, std::move(contents), {}, 0, 0}; }

  // Kind and payload: numbers as doubles (NaN equals nothing, 0.0 equals -0.0), texts byte
  // for byte. Where the tokens stand plays no part.
  friend bool operator==(const Token& a, const Token& b);
  std::string debug_text() const;
};

// The two printed forms of a script number, from one shortest round-trip conversion.
enum class ScriptNumberForm : std::uint8_t {
  // Token debug text: always a fractional part ("1.0"), exponent form from 1e16 up and
  // below 1e-4 ("1e16", "2.5e-5"), "inf".
  Debug,
  // A constant's text: positional, no trailing ".0" ("1", "0.0000001", "-3").
  Plain,
};

std::string script_number_text(double x, ScriptNumberForm form);

}  // namespace corvane
