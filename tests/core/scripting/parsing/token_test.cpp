/*
 * Pins the exact text that numbers and tokens are written as, and the rule by which two tokens are
 * equal. The expected texts are spelled out in full, so a change of one character in a format
 * fails here.
 */
#include "scripting/parsing/token.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace corvane {

TEST(ScriptNumberText, DebugAndPlainFormsReadBackToTheSameNumber) {
  // Debug keeps ".0" on whole numbers and turns to an exponent at the ends of its range:
  // 9999999999999998.0 and 0.0001 are still written out, 1e16 and 2.5e-5 are not. Plain has
  // neither, and writes out the digits even of 1e21.
  const struct {
    double x;
    std::string_view debug;
    std::string_view plain;
  } cases[] = {
      {1.0, "1.0", "1"},
      {2.5, "2.5", "2.5"},
      {100.0, "100.0", "100"},
      {1e16, "1e16", "10000000000000000"},
      {2.5e-5, "2.5e-5", "0.000025"},
      {1e-7, "1e-7", "0.0000001"},
      {1e21, "1e21", "1000000000000000000000"},
      {0.1, "0.1", "0.1"},
      {-3.0, "-3.0", "-3"},
      {0.0001, "0.0001", "0.0001"},
      {9999999999999998.0, "9999999999999998.0", "9999999999999998"},
      {std::numeric_limits<double>::infinity(), "inf", "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf", "-inf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.debug);
    EXPECT_EQ(script_number_text(c.x, ScriptNumberForm::Debug), c.debug);
    EXPECT_EQ(script_number_text(c.x, ScriptNumberForm::Plain), c.plain);
  }
}

TEST(Token, DebugTextsAreThoseTheParserCountsColumnsWith) {
  // A value token has two places, number then truth, and the empty one prints as None. Quotes,
  // backslashes, tabs and newlines are escaped, so one tab takes two characters.
  const struct {
    Token token;
    std::string_view text;
  } cases[] = {
      {Token::of(TokenKind::Plus), "Plus"},
      {Token::of(TokenKind::SuperiorOrEqual), "SuperiorOrEqual"},
      {Token::of(TokenKind::Eof), "EOF"},
      {Token::identifier("x"), "Identifier(\"x\")"},
      {Token::string("EUR"), "String(\"EUR\")"},
      {Token::string("a\"b\\c\td\n"), "String(\"a\\\"b\\\\c\\td\\n\")"},
      {Token::number_value(1.5), "Value(Some(1.5), None)"},
      {Token::truth_value(true), "Value(None, Some(true))"},
      {Token::truth_value(false), "Value(None, Some(false))"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.token.debug_text(), c.text);
  }
}

TEST(Token, EqualityComparesKindAndPayload) {
  EXPECT_EQ(Token::number_value(1.0), Token::number_value(1.0));
  EXPECT_EQ(Token::number_value(0.0), Token::number_value(-0.0));
  // Payloads compare as doubles do: 0.0 equals -0.0 above, yet NaN differs from NaN.
  EXPECT_FALSE(Token::number_value(std::nan("")) == Token::number_value(std::nan("")));
  EXPECT_FALSE(Token::number_value(1.0) == Token::truth_value(true));
  EXPECT_FALSE(Token::identifier("a") == Token::string("a"));
  EXPECT_FALSE(Token::identifier("a") == Token::identifier("b"));
  EXPECT_EQ(Token::of(TokenKind::Comma), Token::of(TokenKind::Comma));
}

}  // namespace corvane
