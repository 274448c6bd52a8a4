/*
 * Exercises the tokenizer from source text to tokens, errors and positions. Token lists are mostly
 * flattened into one line of debug text and compared as strings, which checks kind, value and
 * order at once. Error cases compare the whole message with its line and column, and the position
 * cases read each token's start and the end of the input from the lexer itself.
 */
#include "scripting/parsing/lexer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/expect_cv_error.hpp"
#include "utils/cv_error.hpp"

namespace corvane {
namespace {

std::string lexed(std::string_view text) {
  std::string out;
  // The separator is left out while the result is still empty, so an input without tokens gives an
  // empty string.
  for (const Token& t : tokenize(text)) out += (out.empty() ? "" : " ") + t.debug_text();
  return out;
}

}  // namespace

TEST(Lexer, ReadsTokensOfEveryKind) {
  // A `**=` splits into Power and Assign, as there is no such compound token. A trailing dot
  // belongs to the number in `3.`, while `.5` is a dot followed by the number 5. A comment stops
  // before its line feed, which still gives a Newline. A NUL byte ends the input, so the `$` after
  // it raises no error.
  const struct {
    std::string_view text;
    std::string_view tokens;
  } cases[] = {
      {"", ""},
      {" \t\r\v\f\u00a0\u3000", ""},
      {"\n\n", "Newline Newline"},
      {"x = 1.5;", "Identifier(\"x\") Assign Value(Some(1.5), None) Semicolon"},
      {"a**=b", "Identifier(\"a\") Power Assign Identifier(\"b\")"},
      {"a*=b a+=b a-=b a/=b", "Identifier(\"a\") MultiplyAssign Identifier(\"b\") Identifier(\"a\") PlusAssign Identifier(\"b\") "
                               "Identifier(\"a\") MinusAssign Identifier(\"b\") Identifier(\"a\") DivideAssign Identifier(\"b\")"},
      {"== != < <= > >= = + - * / **", "Equal NotEqual Inferior InferiorOrEqual Superior SuperiorOrEqual Assign Plus Minus Multiply Divide Power"},
      {"( ) { } [ ] , . ;", "OpenParen CloseParen OpenCurlyParen CloseCurlyParen OpenBracket CloseBracket Comma Dot Semicolon"},
      {"if then else end and or not pays on in for", "If Then Else End And Or Not Pays On In For"},
      {"true false", "Value(None, Some(true)) Value(None, Some(false))"},
      {"If TRUE min x_1 e5", "Identifier(\"If\") Identifier(\"TRUE\") Identifier(\"min\") Identifier(\"x_1\") Identifier(\"e5\")"},
      {"x = 1 # note\ny", "Identifier(\"x\") Assign Value(Some(1.0), None) Newline Identifier(\"y\")"},
      {"a//b\nc", "Identifier(\"a\") Newline Identifier(\"c\")"},
      {"a/b", "Identifier(\"a\") Divide Identifier(\"b\")"},
      {"3.", "Value(Some(3.0), None)"},
      {".5", "Dot Value(Some(5.0), None)"},
      {"100 10000000000000000", "Value(Some(100.0), None) Value(Some(1e16), None)"},
      {"\"EUR\" \"a\nb\"", "String(\"EUR\") String(\"a\\nb\")"},
      {"\"a\\b\"", "String(\"a\\\\b\")"},
      {"x\r\ny", "Identifier(\"x\") Newline Identifier(\"y\")"},
      {std::string_view("a\0$ b", 5), "Identifier(\"a\")"},
      {"été x²", "Identifier(\"été\") Identifier(\"x²\")"},
      {"-5", "Minus Value(Some(5.0), None)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(lexed(c.text), c.tokens);
  }
}

TEST(Lexer, HugeLiteralsBecomeInfinityAndLongOnesRoundToNearest) {
  // Literals outside the range of a double are no error: 400 nines become infinity, and 1 at the
  // 401st decimal place becomes 0.
  EXPECT_EQ(lexed(std::string(400, '9')), "Value(Some(inf), None)");
  EXPECT_EQ(lexed("0." + std::string(400, '0') + "1"), "Value(Some(0.0), None)");
  EXPECT_EQ(lexed("0.30000000000000001"), "Value(Some(0.3), None)");
}

TEST(Lexer, ErrorsNameTheFirstCharacterOfTheOffendingTokenByLineAndColumn) {
  const struct {
    std::string_view text;
    std::string_view error;
  } cases[] = {
      {"a=!b", "Parsing error: Invalid character: ! at line 1, column 3"},
      {"x = 1;\ny = $", "Parsing error: Invalid character: $ at line 2, column 5"},
      {"_x", "Parsing error: Invalid character: _ at line 1, column 1"},
      {"1.2.3", "Parsing error: Invalid numeric literal '1.2.3': invalid float literal at line 1, column 1"},
      {"\"abc", "Parsing error: Unterminated string literal at line 1, column 1"},
      {std::string_view("x = \"a\0b\";", 10), "Parsing error: Unterminated string literal at line 1, column 5"},
      {"\"a\nb\" @", "Parsing error: Invalid character: @ at line 2, column 4"},
      {"\tx\r!", "Parsing error: Invalid character: ! at line 1, column 4"},
      {"é €", "Parsing error: Invalid character: € at line 1, column 3"},
      {"x = 1;\r\ny = 2;\r\n\tz = €", "Parsing error: Invalid character: € at line 3, column 6"},
      {"ab\xff", "Parsing error: Invalid UTF-8 byte 0xFF at line 1, column 3"},
      {"é\n\xc3(", "Parsing error: Invalid UTF-8 byte 0xC3 at line 2, column 1"},
      {"\xed\xa0\x80", "Parsing error: Invalid UTF-8 byte 0xED at line 1, column 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    expect_cv_error([&] { (void)tokenize(c.text); }, CvErrorKind::Parsing, std::string(c.error));
  }
}

// Read on, 1e5 would be the number 1 and the name e5 (in a payment, 1 + e5): a number written
// with an exponent is refused where it starts, with the plain number to write in a note.
TEST(Lexer, ANumberWithAnExponentIsRefusedWithThePlainNumberInANote) {
  // The note offers the plain decimal when it is short enough and a power form that keeps the
  // digits as written: 2.5E-3 gives 0.0025, or 2.5 * 10 ** -3. Error and note are separate fields
  // of the exception, so they are compared separately.
  const struct {
    std::string_view text;
    std::string_view error;
    std::string_view note;
  } cases[] = {
      {"x = 1e5;", "Invalid numeric literal '1e5': a number has no exponent form at line 1, column 5",
       "write 100000, or 1 * 10 ** 5"},
      {"pays 2.5E-3;", "Invalid numeric literal '2.5E-3': a number has no exponent form at line 1, column 6",
       "write 0.0025, or 2.5 * 10 ** -3"},
      {"y = [1,\n 4e+2]", "Invalid numeric literal '4e+2': a number has no exponent form at line 2, column 2",
       "write 400, or 4 * 10 ** 2"},
      // Too long to write out, or no double at all.
      {"1e300", "Invalid numeric literal '1e300': a number has no exponent form at line 1, column 1",
       "write 1 * 10 ** 300"},
      {"1e999", "Invalid numeric literal '1e999': a number has no exponent form at line 1, column 1",
       "write 1 * 10 ** 999"},
      {"1e-999", "Invalid numeric literal '1e-999': a number has no exponent form at line 1, column 1",
       "write 1 * 10 ** -999"},
      {"0e3", "Invalid numeric literal '0e3': a number has no exponent form at line 1, column 1", "write 0, or 0 * 10 ** 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      (void)tokenize(c.text);
      ADD_FAILURE() << "no error";
    } catch (const CvError& e) {
      EXPECT_EQ(e.text(), "Parsing error: " + std::string(c.error));
      EXPECT_EQ(e.note(), c.note);
    }
  }
  // Apart, or followed by a name that is no exponent, they are two tokens as before.
  EXPECT_EQ(lexed("1 e5"), "Value(Some(1.0), None) Identifier(\"e5\")");
  EXPECT_EQ(lexed("2ex"), "Value(Some(2.0), None) Identifier(\"ex\")");
  // An e with a sign is an exponent only if a digit follows, so this text splits into four tokens.
  EXPECT_EQ(lexed("3e-x"), "Value(Some(3.0), None) Identifier(\"e\") Minus Identifier(\"x\")");
}

// Lines and columns count characters as a reader sees them: a multi-byte character, a tab
// and the CR of a CR LF line end are one column each, and only the line feed ends a line.
TEST(Lexer, TokensKnowTheLineAndColumnTheyStartAt) {
  const struct {
    std::string_view text;
    std::vector<SourcePosition> starts;
    SourcePosition end_of_input;
  } cases[] = {
      {"x = 1.5;", {{1, 1}, {1, 3}, {1, 5}, {1, 8}}, {1, 9}},
      {"a\n\tbb", {{1, 1}, {1, 2}, {2, 2}}, {2, 4}},
      {"a\r\n\tbb", {{1, 1}, {1, 3}, {2, 2}}, {2, 4}},
      {"é = \"€\"; π", {{1, 1}, {1, 3}, {1, 5}, {1, 8}, {1, 10}}, {1, 11}},
      {"s = \"a\nb\" + 1", {{1, 1}, {1, 3}, {1, 5}, {2, 4}, {2, 6}}, {2, 7}},
      {"x = 1 # note\n\n// more\n", {{1, 1}, {1, 3}, {1, 5}, {1, 13}, {2, 1}, {3, 8}}, {1, 6}},
      {"", {}, {1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // A Lexer object is used instead of the free function because the end position is read from it
    // once tokenize has run.
    Lexer lexer(c.text);
    const std::vector<Token> tokens = lexer.tokenize();
    std::vector<SourcePosition> starts;
    for (const Token& t : tokens) starts.push_back(t.start);
    EXPECT_EQ(starts, c.starts);
    EXPECT_EQ(lexer.end_of_input(), c.end_of_input);
  }
}

TEST(Lexer, ManyCommentLinesCostNoStack) {
  std::string text;
  // Each comment line yields one Newline token. A lexer that called itself again after every
  // comment would go 200,000 calls deep here.
  for (int i = 0; i < 200'000; ++i) text += "#\n";
  EXPECT_EQ(tokenize(text).size(), 200'000u);
}

}  // namespace corvane
