/*
 * Pins the UTF-8 string helpers to exact bytes, for well-formed text as well as stray, truncated
 * and overlong sequences. The tests share no state, and tables of input and expected bytes drive
 * the trimming and lossy conversion checks.
 */
#include "utils/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace corvane {
namespace {

// Literals are split after a hex escape because the escape would otherwise swallow a following hex
// digit, such as the E of EUR.
TEST(Utf8, TrimRemovesUnicodeWhiteSpaceOnly) {
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {"  EUR\t\n", "EUR"},
      {"\xC2\xA0" "EUR" "\xE3\x80\x80", "EUR"},          // NBSP, ideographic space
      {"\xE2\x80\xA8" "A B" "\xE2\x80\x89", "A B"},        // line separator, thin space
      {"\xE2\x80\x8B" "EUR", "\xE2\x80\x8B" "EUR"},        // zero-width space is not white space
      {"EUR\xE2\x82\xAC", "EUR\xE2\x82\xAC"},              // a trailing euro sign stays
      {"\xFF EUR \xC2", "\xFF EUR \xC2"},                  // invalid bytes are never trimmed
      {" \xE2\x80", "\xE2\x80"},                           // truncated character at the end
      {"   ", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(trim_white_space(c.text), c.expected);
  }
}

// In these cases each rejected byte yields its own U+FFFD (EF BF BD), so the three surrogate bytes
// become three replacements, not one.
TEST(Utf8, LossyReplacesEveryInvalidSequence) {
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {"plain", "plain"},
      {"\xE2\x82\xAC", "\xE2\x82\xAC"},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"\xE2\x82", "\xEF\xBF\xBD\xEF\xBF\xBD"},           // truncated
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},           // overlong slash
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(utf8_lossy(c.text), c.expected);
  }
}

TEST(Utf8, CharBoundariesSkipContinuationBytes) {
  // The euro sign fills bytes 2 to 4, so 5 is the end of the text and counts as a boundary, while
  // 6 lies past it.
  const std::string text = "EU\xE2\x82\xAC";
  EXPECT_TRUE(is_char_boundary(text, 2));
  EXPECT_FALSE(is_char_boundary(text, 3));
  EXPECT_FALSE(is_char_boundary(text, 4));
  EXPECT_TRUE(is_char_boundary(text, 5));
  EXPECT_FALSE(is_char_boundary(text, 6));
}

TEST(Utf8, QuotedEscapesQuotesBackslashesAndControls) {
  EXPECT_EQ(debug_quoted("ACME"), "\"ACME\"");
  EXPECT_EQ(debug_quoted("a\"b\\c\n\x01"), "\"a\\\"b\\\\c\\n\\u{1}\"");
  EXPECT_EQ(debug_quoted("\xE2\x82\xAC\xFF"), "\"\xE2\x82\xAC\xEF\xBF\xBD\"");
}

}  // namespace
}  // namespace corvane
