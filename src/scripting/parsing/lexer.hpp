// Lexer: turns the script text of one event into tokens, each with the line and column it
// starts at. Positions count characters (Unicode scalar values), not bytes, so an error's
// line and column are those a reader sees; text that is not valid UTF-8 is refused at the
// first bad byte.
//
//   std::vector<Token> tokens = Lexer("x = 1.5;").tokenize();   // Identifier, Assign, Value, Semicolon
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scripting/parsing/token.hpp"

namespace corvane {

class CvError;

class Lexer {
 public:
  // Throws CvError::Parsing when the text is not valid UTF-8.
  explicit Lexer(std::string_view text);

  // Every token up to the end of the text (or a NUL), without an EOF token; the first
  // failure is thrown as CvError::Parsing "{message} at line {}, column {}", at the start
  // of the token that fails.
  std::vector<Token> tokenize();
  Token next_token();

  // Just after the last token read other than a line break: where the parser reports an
  // error at the end of the input, the place a missing `;` or `}` belongs, whatever blank
  // lines or comments follow. Line 1, column 1 before any token.
  SourcePosition end_of_input() const { return end_of_tokens_; }

 private:
  // The token that starts with the character just taken, or nothing after a comment.
  std::optional<Token> read_token(char32_t first, SourcePosition start);
  Token read_identifier(char32_t first);
  Token read_number(SourcePosition start);
  // Throws when the number just read, `digits`, is followed by an exponent (1e5, 2.5E-3).
  void refuse_exponent(const std::string& digits, SourcePosition start);
  Token read_string(SourcePosition start);
  void skip_comment();
  char32_t peek() const { return position_ < chars_.size() ? chars_[position_] : U'\0'; }
  bool at_end() const { return position_ >= chars_.size(); }
  void next_char();
  SourcePosition here() const { return {line_, position_ - line_start_ + 1}; }
  CvError parsing_error(std::string_view message, SourcePosition at) const;

  std::vector<char32_t> chars_;
  std::size_t position_ = 0;
  // Kept as the position moves, so a token's line and column cost nothing to know.
  std::size_t line_ = 1;
  std::size_t line_start_ = 0;  // index of the first character of the current line
  std::size_t byte_ = 0;        // where the position stands in the text, in bytes
  SourcePosition end_of_tokens_;
};

// Tokenizes a whole text: Lexer(text).tokenize().
std::vector<Token> tokenize(std::string_view text);

// The UTF-8 bytes of one character.
std::string utf8_encode(char32_t c);

}  // namespace corvane
