#include "scripting/parsing/token.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

#include "utils/utf8.hpp"

namespace corvane {
namespace {

constexpr std::array<std::string_view, 41> kNames = {
    "Value", "Identifier", "String", "Plus", "PlusAssign", "Minus", "MinusAssign", "Multiply",
    "MultiplyAssign", "Divide", "DivideAssign", "Assign", "Equal", "NotEqual", "And", "Or", "Not",
    "Pays", "On", "In", "Superior", "Inferior", "SuperiorOrEqual", "InferiorOrEqual", "OpenParen",
    "CloseParen", "OpenCurlyParen", "CloseCurlyParen", "OpenBracket", "CloseBracket", "If", "Then",
    "Else", "End", "Comma", "Dot", "Power", "For", "Semicolon", "Newline", "EOF",
};

std::string chars_text(double x, std::chars_format format) {
  std::array<char, 400> buffer{};  // fixed form of the largest double: 309 digits and a sign
  const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), x, format);
  return ec == std::errc{} ? std::string(buffer.data(), end) : std::string("NaN");
}

// "2.5e-05" and "1e+16" as "2.5e-5" and "1e16".
std::string compact_exponent(std::string text) {
  const std::size_t e = text.find('e');
  if (e == std::string::npos) return text;
  std::string mantissa = text.substr(0, e);
  std::string_view exponent = std::string_view(text).substr(e + 1);
  const bool negative = !exponent.empty() && exponent.front() == '-';
  if (!exponent.empty() && (exponent.front() == '-' || exponent.front() == '+')) exponent.remove_prefix(1);
  while (exponent.size() > 1 && exponent.front() == '0') exponent.remove_prefix(1);
  return mantissa + "e" + (negative ? "-" : "") + std::string(exponent);
}

}  // namespace

std::string_view name(TokenKind kind) { return kNames[static_cast<std::size_t>(kind)]; }

bool operator==(const Token& a, const Token& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case TokenKind::Value:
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
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
  if (form == ScriptNumberForm::Plain) return chars_text(x, std::chars_format::fixed);
  const double magnitude = std::fabs(x);
  if (magnitude >= 1e16 || (magnitude != 0.0 && magnitude < 1e-4)) {
    return compact_exponent(chars_text(x, std::chars_format::scientific));
  }
  std::string text = chars_text(x, std::chars_format::fixed);
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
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
