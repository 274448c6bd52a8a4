#include "scripting/parsing/lexer.hpp"

#include <cerrno>
#include <cmath>
#include <charconv>
#include <cstdlib>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "scripting/parsing/unicode_tables.hpp"
#include "utils/cv_error.hpp"
#include "utils/utf8.hpp"

namespace corvane {
namespace {

bool is_ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool is_ascii_letter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }

// The double a number written with an exponent stands for, read with the point as its decimal
// separator whatever the C locale says (strtod would stop at the point under a locale whose
// separator is a comma); none where it is no double.
std::optional<double> written_value(const std::string& text) {
  double value = 0.0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Blanks the lexer skips: the line feed is a token of its own.
bool is_blank(char32_t c) { return c != U'\n' && is_unicode_white_space(c); }

bool starts_word(char32_t c) { return is_ascii_letter(c) || (c > 0x7F && is_unicode_alphabetic(c)); }

bool continues_word(char32_t c) {
  return starts_word(c) || is_ascii_digit(c) || c == U'_' || (c > 0x7F && is_unicode_numeric(c));
}

char32_t decode(std::string_view text, std::size_t pos, std::size_t length) {
  const auto byte = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(text[pos + i])); };
  switch (length) {
    case 1: return byte(0);
    case 2: return ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
    case 3: return ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    default: return ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
  }
}

Token keyword_or_identifier(std::string word) {
  struct Keyword {
    std::string_view word;
    TokenKind kind;
  };
  static constexpr Keyword kKeywords[] = {
      {"if", TokenKind::If},     {"or", TokenKind::Or},     {"on", TokenKind::On},     {"in", TokenKind::In},
      {"end", TokenKind::End},   {"and", TokenKind::And},   {"not", TokenKind::Not},   {"for", TokenKind::For},
      {"then", TokenKind::Then}, {"else", TokenKind::Else}, {"pays", TokenKind::Pays},
  };
  for (const Keyword& k : kKeywords) {
    if (word == k.word) return Token::of(k.kind);
  }
  if (word == "true") return Token::truth_value(true);
  if (word == "false") return Token::truth_value(false);
  return Token::identifier(std::move(word));
}

// The bytes `c` takes in UTF-8.
constexpr std::size_t utf8_length(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

}  // namespace

std::string utf8_encode(char32_t c) {
  std::string out;
  const std::size_t length = utf8_length(c);
  if (length == 1) {
    out.push_back(static_cast<char>(c));
  } else if (length == 2) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (length == 3) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
  return out;
}

Lexer::Lexer(std::string_view text) {
  chars_.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t length = utf8_char_length(text, pos);
    if (length == 0) {
      // Reported at the character where the bad byte stands, as any other bad character.
      static constexpr char kHex[] = "0123456789ABCDEF";
      const auto byte = static_cast<unsigned char>(text[pos]);
      const std::string hex{'0', 'x', kHex[byte >> 4], kHex[byte & 0xF]};
      while (!at_end()) next_char();  // onto the bad byte's character, counting lines as for tokens
      throw parsing_error("Invalid UTF-8 byte " + hex, here());
    }
    chars_.push_back(decode(text, pos, length));
    pos += length;
  }
}

void Lexer::next_char() {
  if (position_ >= chars_.size()) return;
  const char32_t c = chars_[position_];
  byte_ += utf8_length(c);
  if (c == U'\n') {
    ++line_;
    line_start_ = position_ + 1;
  }
  ++position_;
}

CvError Lexer::parsing_error(std::string_view message, SourcePosition at) const {
  return CvError::parsing(std::string(message) + " at line " + std::to_string(at.line) + ", column " +
                          std::to_string(at.column));
}

std::vector<Token> Lexer::tokenize() {
  std::vector<Token> tokens;
  for (Token t = next_token(); t.kind != TokenKind::Eof; t = next_token()) tokens.push_back(std::move(t));
  return tokens;
}

Token Lexer::next_token() {
  // A loop rather than a call afresh after a comment, so a script of a million comment
  // lines costs no stack.
  for (;;) {
    while (!at_end() && is_blank(peek())) next_char();
    const SourcePosition start = here();
    const std::size_t start_byte = byte_;
    if (at_end()) return Token::of(TokenKind::Eof);
    const char32_t c = peek();
    next_char();
    if (std::optional<Token> token = read_token(c, start)) {
      token->start = start;
      token->begin_byte = start_byte;
      token->end_byte = byte_;
      if (token->kind != TokenKind::Newline && token->kind != TokenKind::Eof) end_of_tokens_ = here();
      return *std::move(token);
    }
  }
}

std::optional<Token> Lexer::read_token(char32_t c, SourcePosition start) {
  const auto followed_by = [&](char32_t next) {
    if (peek() != next || at_end()) return false;
    next_char();
    return true;
  };
  switch (c) {
    case U'\0': return Token::of(TokenKind::Eof);
    case U'\n': return Token::of(TokenKind::Newline);
    case U'(': return Token::of(TokenKind::OpenParen);
    case U')': return Token::of(TokenKind::CloseParen);
    case U'{': return Token::of(TokenKind::OpenCurlyParen);
    case U'}': return Token::of(TokenKind::CloseCurlyParen);
    case U'[': return Token::of(TokenKind::OpenBracket);
    case U']': return Token::of(TokenKind::CloseBracket);
    case U',': return Token::of(TokenKind::Comma);
    case U'.': return Token::of(TokenKind::Dot);
    case U';': return Token::of(TokenKind::Semicolon);
    case U'+': return Token::of(followed_by(U'=') ? TokenKind::PlusAssign : TokenKind::Plus);
    case U'-': return Token::of(followed_by(U'=') ? TokenKind::MinusAssign : TokenKind::Minus);
    case U'*':
      if (followed_by(U'*')) return Token::of(TokenKind::Power);
      return Token::of(followed_by(U'=') ? TokenKind::MultiplyAssign : TokenKind::Multiply);
    case U'/':
      if (followed_by(U'/')) {
        skip_comment();
        return std::nullopt;
      }
      return Token::of(followed_by(U'=') ? TokenKind::DivideAssign : TokenKind::Divide);
    case U'=': return Token::of(followed_by(U'=') ? TokenKind::Equal : TokenKind::Assign);
    case U'<': return Token::of(followed_by(U'=') ? TokenKind::InferiorOrEqual : TokenKind::Inferior);
    case U'>': return Token::of(followed_by(U'=') ? TokenKind::SuperiorOrEqual : TokenKind::Superior);
    case U'!':
      if (followed_by(U'=')) return Token::of(TokenKind::NotEqual);
      throw parsing_error("Invalid character: !", start);
    case U'#':
      skip_comment();
      return std::nullopt;
    case U'"': return read_string(start);
    default: break;
  }
  if (is_ascii_digit(c)) return read_number(start);
  if (starts_word(c)) return read_identifier(c);
  throw parsing_error("Invalid character: " + utf8_encode(c), start);
}

void Lexer::skip_comment() {
  while (!at_end() && peek() != U'\n' && peek() != U'\0') next_char();
}

Token Lexer::read_string(SourcePosition start) {
  std::string contents;
  for (;;) {
    if (at_end() || peek() == U'\0') throw parsing_error("Unterminated string literal", start);
    const char32_t c = peek();
    next_char();
    if (c == U'"') return Token::string(std::move(contents));
    contents += utf8_encode(c);
  }
}

Token Lexer::read_number(SourcePosition start) {
  // The first digit is taken already.
  std::string digits(1, static_cast<char>(chars_[position_ - 1]));
  std::size_t stops = 0;
  while (!at_end() && (is_ascii_digit(peek()) || peek() == U'.')) {
    digits.push_back(static_cast<char>(peek()));
    stops += peek() == U'.' ? 1 : 0;
    next_char();
  }
  if (stops > 1) throw parsing_error("Invalid numeric literal '" + digits + "': invalid float literal", start);
  refuse_exponent(digits, start);
  double value = 0.0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::fixed);
  if (ec == std::errc::result_out_of_range || end != digits.data() + digits.size()) {
    // Too large for a double: strtod gives infinity (or the nearest tiny value), as the
    // language defines.
    errno = 0;
    value = std::strtod(digits.c_str(), nullptr);
  }
  return Token::number_value(value);
}

// A number glued to e5, E-3 or e+2 is someone writing an exponent, which the language does
// not have: read on, it would be the number followed by the name e5 (in a payment, the two
// amounts added), so it is refused with the plain number to write instead.
void Lexer::refuse_exponent(const std::string& digits, SourcePosition start) {
  const auto at = [&](std::size_t offset) { return position_ + offset < chars_.size() ? chars_[position_ + offset] : U'\0'; };
  if (at(0) != U'e' && at(0) != U'E') return;
  std::size_t length = 1;
  if (at(1) == U'+' || at(1) == U'-') ++length;
  if (!is_ascii_digit(at(length))) return;
  while (is_ascii_digit(at(length))) ++length;
  std::string exponent;
  for (std::size_t k = 0; k < length; ++k) exponent.push_back(static_cast<char>(at(k)));
  const std::string written = digits + exponent;
  const std::string power = digits + " * 10 ** " + (exponent[1] == '+' ? exponent.substr(2) : exponent.substr(1));
  // Far beyond everyday sizes the plain number is too long to suggest, or is no double.
  const std::optional<double> value = written_value(written);
  const bool underflows = value == 0.0 && written_value(digits) != 0.0;
  const std::string plain = value ? script_number_text(*value, ScriptNumberForm::Plain) : std::string();
  const bool suggest_plain = value && std::isfinite(*value) && !underflows && plain.size() <= 24;
  throw parsing_error("Invalid numeric literal '" + written + "': a number has no exponent form", start)
      .with_note("write " + (suggest_plain ? plain + ", or " : std::string()) + power);
}

Token Lexer::read_identifier(char32_t first) {
  std::string word = utf8_encode(first);
  while (!at_end() && continues_word(peek())) {
    word += utf8_encode(peek());
    next_char();
  }
  return keyword_or_identifier(std::move(word));
}

std::vector<Token> tokenize(std::string_view text) { return Lexer(text).tokenize(); }

}  // namespace corvane
