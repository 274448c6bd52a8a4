// Lexer: turns the script text of one event into tokens. Positions count characters
// (Unicode scalar values), not bytes, so an error's line and column are those a reader
// sees; text that is not valid UTF-8 is refused at the first bad byte.
//
//   std::vector<Token> tokens = Lexer("x = 1.5;").tokenize();   // Identifier, Assign, Value, Semicolon
#pragma once

#include <cstddef>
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
  // failure is thrown as CvError::Parsing "{message} at line {}, column {}".
  std::vector<Token> tokenize();
  Token next_token();

 private:
  Token read_identifier(char32_t first);
  Token read_number(std::size_t start);
  Token read_string(std::size_t start);
  void skip_comment();
  char32_t peek() const { return position_ < chars_.size() ? chars_[position_] : U'\0'; }
  bool at_end() const { return position_ >= chars_.size(); }
  void next_char() {
    if (position_ < chars_.size()) ++position_;
  }
  CvError parsing_error(std::string_view message, std::size_t position) const;

  std::vector<char32_t> chars_;
  std::size_t position_ = 0;
};

// Tokenizes a whole text: Lexer(text).tokenize().
std::vector<Token> tokenize(std::string_view text);

// The UTF-8 bytes of one character.
std::string utf8_encode(char32_t c);

}  // namespace corvane
