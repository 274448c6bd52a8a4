/*
 * Feeds script text to the parser and checks what comes back: the tree, rendered as text and
 * compared whole, or an error with its exact wording, line, column and note. Where a case supplies
 * the rewrite a message suggests, that rewrite is parsed in turn and its tree compared. The later
 * tests are about depth: scripts beyond the limits must be refused, and the deepest ones still
 * accepted are compiled, copied and run on a thread with a small stack.
 */
#include "scripting/parsing/parser.hpp"

#include <pthread.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/expect_cv_error.hpp"
#include "scripting/evaluators/fuzzy_evaluator.hpp"
#include "support/script_support.hpp"
#include "utils/cv_error.hpp"

namespace corvane {

// Some statements are shorthand and leave no node kind of their own: `x += 1` becomes an
// assignment of Add(x, 1), and `total pays 5` one of Add(total, Pays(5)). A payment can hold
// several amounts, so `pays 1 2` has two children. A trailing comma in an array or an argument
// list adds no element.
TEST(Parser, BuildsTheTreeOfEachStatementAndExpression) {
  // A minus directly before a number folds into the constant, while `-(5)` keeps a Neg node. The
  // sign binds tighter than `**`, so `-2 ** 2` is the square of -2, which is 4 and not -4. Powers
  // group from the left like the other operators: `2 ** 3 ** 2` is 8 squared, 64, and not 2 to the
  // 9th, 512.
  const struct {
    std::string_view script;
    // An if is rendered as its flat child list, so the text does not show where an else starts,
    // and an empty else leaves no trace. For a loop the body comes first and the array it runs
    // over follows in square brackets.
    std::string_view tree;
  } cases[] = {
      {"", "Block()"},
      {"\n# only a comment\n", "Block()"},
      {"x = 1; y = x * 2;", "Block(Assign(Variable x, Constant 1), Assign(Variable y, Mul(Variable x, Constant 2)))"},
      {"x = -5;", "Block(Assign(Variable x, Constant -5))"},
      {"x = -(5);", "Block(Assign(Variable x, Neg(Constant 5)))"},
      {"x = +y - -z;", "Block(Assign(Variable x, Sub(Variable y, Neg(Variable z))))"},
      {"x = - -1;", "Block(Assign(Variable x, Neg(Constant -1)))"},
      {"x = -2 ** 2;", "Block(Assign(Variable x, Pow(Constant -2, Constant 2)))"},
      {"x = -a ** 2;", "Block(Assign(Variable x, Pow(Neg(Variable a), Constant 2)))"},
      {"x = 2 ** 3 ** 2;", "Block(Assign(Variable x, Pow(Pow(Constant 2, Constant 3), Constant 2)))"},
      {"x = 1 - 2 - 3;", "Block(Assign(Variable x, Sub(Sub(Constant 1, Constant 2), Constant 3)))"},
      {"x = 1 + 2 * 3;", "Block(Assign(Variable x, Add(Constant 1, Mul(Constant 2, Constant 3))))"},
      {"x = 2.50 + 0.0000001 + 1000000000000000000000;",
       "Block(Assign(Variable x, Add(Add(Constant 2.5, Constant 0.0000001), Constant 1000000000000000000000)))"},
      {"x += 1;", "Block(Assign(Variable x, Add(Variable x, Constant 1)))"},
      {"x /= y;", "Block(Assign(Variable x, Div(Variable x, Variable y)))"},
      {"total pays 5", "Block(Assign(Variable total, Add(Variable total, Pays(Constant 5))))"},
      {"pays 1 2;", "Block(Pays(Constant 1, Constant 2))"},
      {"x = 2 * pays 100;", "Block(Assign(Variable x, Mul(Constant 2, Pays(Constant 100))))"},
      {"if a == b and c == d or e == f { }",
       "Block(If(Or(And(Equal(Variable a, Variable b), Equal(Variable c, Variable d)), Equal(Variable e, Variable f))))"},
      {"if (a > 1 or b > 1) and ((L < 0.04)) { }",
       "Block(If(And(Or(Superior(Variable a, Constant 1), Superior(Variable b, Constant 1)), Inferior(Variable L, Constant 0.04))))"},
      {"if a > b { } else { }", "Block(If(Superior(Variable a, Variable b)))"},
      {"if a > b { x = 1; y = 2; } else { x = 3; }",
       "Block(If(Superior(Variable a, Variable b), Assign(Variable x, Constant 1), Assign(Variable y, Constant 2), Assign(Variable x, Constant 3)))"},
      {"for i in range(0, 3) { s += i; }", "Block(For i(Assign(Variable s, Add(Variable s, Variable i)), [Range(Constant 0, Constant 3)]))"},
      {"x = [1, 2, 3].mean();", "Block(Assign(Variable x, Mean(Array(Constant 1, Constant 2, Constant 3))))"},
      {"x = [];", "Block(Assign(Variable x, Array()))"},
      {"x = [1,];", "Block(Assign(Variable x, Array(Constant 1)))"},
      {"x.append(1).mean();", "Block(Mean(Append(Variable x, Constant 1)))"},
      // A comparison that pays or appends on the way is a statement that does something.
      {"(pays 1) > 0;", "Block(Superior(Pays(Constant 1), Constant 0))"},
      {"x.append(1).mean() == 1;", "Block(Equal(Mean(Append(Variable x, Constant 1)), Constant 1))"},
      {"y = a[0][1];", "Block(Assign(Variable y, Index(Index(Variable a, [Constant 0]), [Constant 1])))"},
      {"y = min(1, 2, );", "Block(Assign(Variable y, Min(Constant 1, Constant 2)))"},
      {"y = fif(x, 1, 0, 0.1) + ln(2) + exp(1) + pow(2, 3) + max(1, 2, 3);",
       "Block(Assign(Variable y, Add(Add(Add(Add(Fif(Variable x, Constant 1, Constant 0, Constant 0.1), Log(Constant 2)), "
       "Exp(Constant 1)), Pow(Constant 2, Constant 3)), Max(Constant 1, Constant 2, Constant 3))))"},
      {"c = cvg(\"2025-01-01\", \"2026-01-01\", \"Actual360\");",
       "Block(Assign(Variable c, Cvg(String \"2025-01-01\", String \"2026-01-01\", String \"Actual360\")))"},
      {"s = \"note\"; t = true; f = false;", "Block(Assign(Variable s, String \"note\"), Assign(Variable t, True), Assign(Variable f, False))"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    // Comparing the whole rendering catches wrong grouping as well as wrong kinds: `1 - 2 - 3` has
    // to come out as Sub(Sub(1, 2), 3), which is -4, and not as 1 - (2 - 3), which is 2.
    EXPECT_EQ(script_tree_text(parse_script(c.script)), c.tree);
  }
}

TEST(Parser, MarketFunctionsCarryTheirTargetsAndDates) {
  // The adjacent literals join into one script of eight statements, which the indices 0 to 7 below
  // follow in order.
  const Node root = parse_script(
      "a = Spot(\"EUR\"); b = Spot(\"EUR\", \"JPY\", \"2025-03-31\"); c = Spot(\"STOCK1\", \"2025-03-31\"); d = Spot(\"eur\");"
      "e = Df(\"2030-01-01\"); f = Df(\"2030-01-01\", \"SOFR\"); g = RateIndex(\"EURIBOR6m\", \"2025-01-01\", \"2025-07-01\");"
      "pays 100 on \"2025-06-30\" in \"EUR\";");
  const auto& s = root.children();
  // Child 0 of an assignment is the variable and child 1 the value. A lone currency code is read
  // as a pair against USD.
  EXPECT_EQ(std::get<FxPairTarget>(s[0].children()[1].spot().target), (FxPairTarget{Currency::EUR, Currency::USD}));
  EXPECT_FALSE(s[0].children()[1].spot().date);
  EXPECT_EQ(std::get<FxPairTarget>(s[1].children()[1].spot().target), (FxPairTarget{Currency::EUR, Currency::JPY}));
  EXPECT_EQ(s[1].children()[1].spot().date, Date(2025, 3, 31));
  // A name that is no currency code stays a string, and its second argument is then a date. After
  // a currency code the second argument is another currency, and the date comes third.
  EXPECT_EQ(std::get<std::string>(s[2].children()[1].spot().target), "STOCK1");
  EXPECT_EQ(s[2].children()[1].spot().date, Date(2025, 3, 31));
  // Currency codes are matched with their case: the lower-case text is kept as a plain name.
  EXPECT_EQ(std::get<std::string>(s[3].children()[1].spot().target), "eur");
  EXPECT_EQ(s[4].children()[1].df().date, Date(2030, 1, 1));
  EXPECT_FALSE(s[4].children()[1].df().index_name);
  EXPECT_EQ(s[5].children()[1].df().index_name, "SOFR");
  EXPECT_EQ(s[6].children()[1].rate_index().index_name, "EURIBOR6m");
  EXPECT_EQ(s[6].children()[1].rate_index().end, Date(2025, 7, 1));
  EXPECT_EQ(s[7].pays().date, Date(2025, 6, 30));
  EXPECT_EQ(s[7].pays().currency, Currency::EUR);
  // Date and currency are held in the payment's own data, so the amount 100 is its only child.
  EXPECT_EQ(s[7].children().size(), 1u);
}

// The error stands at the token at fault: the one found where another was expected, the
// name of a call or method whose arguments are refused, the variable a reserved word names;
// at the end of the input, just after the last token.
TEST(Parser, ErrorsNameTheLineAndColumnOfTheTokenAtFault) {
  // One hundred times `1, ` and a last `1` make 101 arguments, one more than max takes.
  const std::string max_of_101 = "x = max(" + repeated_text("1, ", 100) + "1);";
  // A payment reads amount after amount, so in `if c { pays 1 }` the brace, and in `max(pays 1,
  // 2)` the comma, is taken for the start of another amount and refused as one. An indexed element
  // is no assignment target: `x[0]` is read as a complete expression, and the `=` after it stands
  // where a semicolon is due.
  const struct {
    std::string_view script;
    // For input that ends too early the column is one past the last token: `x = y` has five
    // characters, so the missing semicolon is reported at column 6.
    std::string_view error;
  } cases[] = {
      {"min = 1;", "Parsing error: Error at line 1, column 1: Reserved keyword"},
      {"x = y", "Parsing error: Error at line 1, column 6: Expected token Semicolon, found EOF"},
      {"x\n= 1;", "Parsing error: Error at line 2, column 1: Expected token Semicolon, found Assign"},
      {"x[0] = 1;", "Parsing error: Error at line 1, column 6: Expected token Semicolon, found Assign"},
      {"if a > b then x = 1; end", "Parsing error: Error at line 1, column 10: Expected token OpenCurlyParen, found Then"},
      {"if a > b { x = 1; };", "Parsing error: Error at line 1, column 20: Expected expression, found Semicolon"},
      {"if c { pays 1 }", "Parsing error: Error at line 1, column 15: Expected expression, found CloseCurlyParen"},
      {"if c { x = 1;", "Parsing error: Error at line 1, column 14: Unexpected end of input in if body"},
      {"if c { } else {", "Parsing error: Error at line 1, column 16: Unexpected end of input in else body"},
      {"for i in [1] {", "Parsing error: Error at line 1, column 15: Unexpected end of input in for body"},
      {"for min in range(0, 3) { }", "Parsing error: Error at line 1, column 5: Reserved keyword"},
      {"for i range(0, 3) { }", "Parsing error: Error at line 1, column 7: Expected 'in' after variable"},
      {"for 1 in x { }", "Parsing error: Error at line 1, column 5: Expected variable name"},
      {"x = a + ;", "Parsing error: Error at line 1, column 9: Expected expression, found Semicolon"},
      {"x = a +", "Parsing error: Error at line 1, column 8: Unexpected end of expression"},
      {"x = min(1);", "Parsing error: Error at line 1, column 5: Invalid number of arguments: min takes 2 to 100 arguments, got 1"},
      {"x = min();", "Parsing error: Error at line 1, column 5: Invalid number of arguments: min takes 2 to 100 arguments, got 0"},
      {max_of_101,
       "Parsing error: Error at line 1, column 5: Invalid number of arguments: max takes 2 to 100 arguments, got 101"},
      {"x = ln(1, 2);", "Parsing error: Error at line 1, column 5: Invalid number of arguments: ln takes 1 argument, got 2"},
      {"x = fif(1, 2);", "Parsing error: Error at line 1, column 5: Invalid number of arguments: fif takes 4 arguments, got 2"},
      {"x = ln y;", "Parsing error: Error at line 1, column 8: Expected token OpenParen, found Identifier(\"y\")"},
      {"x = min(1,,2);", "Parsing error: Error at line 1, column 11: Expected expression, found Comma"},
      {"x = [1 2];", "Parsing error: Error at line 1, column 8: Expected comma or closing bracket"},
      {"x = max(1 2);", "Parsing error: Error at line 1, column 11: Expected comma or closing parenthesis"},
      {"x = (y).mean();", "Parsing error: Error at line 1, column 8: Expected token Semicolon, found Dot"},
      {"x = y.foo();", "Parsing error: Error at line 1, column 7: Unknown method"},
      {"x = y.mean;", "Parsing error: Error at line 1, column 11: Expected token OpenParen, found Semicolon"},
      {"x = y.mean(1);", "Parsing error: Error at line 1, column 7: mean expects no arguments"},
      {"x = y.std(1);", "Parsing error: Error at line 1, column 7: std expects no arguments"},
      {"x = y.append();", "Parsing error: Error at line 1, column 7: append expects one argument"},
      {"x = y.1;", "Parsing error: Error at line 1, column 7: Expected method name"},
      {"x = cvg(d1, \"2026-01-01\", \"Actual360\");", "Parsing error: Error at line 1, column 9: Invalid argument, expected string"},
      {"x = Df(1);", "Parsing error: Error at line 1, column 8: Invalid string, expected string literal"},
      {"x = RateIndex(\"EURIBOR6m\", \"2025-01-01\");",
       "Parsing error: Error at line 1, column 40: Expected token Comma, found CloseParen"},
      {"x = max(pays 1, 2);", "Parsing error: Error at line 1, column 15: Expected expression, found Comma"},
      {";", "Parsing error: Error at line 1, column 1: Expected expression, found Semicolon"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    expect_cv_error([&] { (void)parse_script(c.script); }, CvErrorKind::Parsing, std::string(c.error));
  }
}

// Slips that would parse into something else than meant, or fail only on a path, are refused
// where they stand with what to write, in the script's own terms; what they suggest parses
// into the tree meant. A rewrite too long or spread over lines to quote gives the pattern.
TEST(Parser, SlipsAreRefusedWhereTheyStandWithTheRewriteThatParses) {
  // Begins with the closing backtick of the quoted word; each case puts the opening backtick and
  // the word in front and the suggestion behind.
  const std::string truth_values = "` is not a word of the script language, whose truth values are `true` and `false`: ";
  // The shared middle of the messages for elif, elsif, elseif and `else if`, joined with the
  // case's own start and its suggested block.
  const std::string no_else_if = " of the script language, whose else takes a block: did you mean ";
  // A dropped comparison is taken for a mistyped assignment only if it is an `==` with a plain
  // variable on its left; `x < 1` and `a[0] == 1` get an if instead. A chain repeats its inner
  // operands: `a<b<c==d` turns into `a < b and b < c and c == d`, reported at its second operator,
  // and the rewrite is bracketed when another `and` or `or` stands beside it.
  const struct {
    // Script and error own their text because some cases build it with `+`; a view of such a
    // temporary would dangle once the table is set up. The two views below hold literals only.
    std::string script;
    // Written without the leading `Parsing error: `, which the check adds. An empty text marks a
    // script that has to parse.
    std::string error;
    // The script with the advice applied, or empty where the case checks the message alone.
    std::string_view remedy;
    // What the remedy must parse into; it is not looked at when the remedy is empty.
    std::string_view tree;
  } cases[] = {
      {"alive = 1; if L > 0 { alive == 0; } v = alive;",
       "Error at line 1, column 29: `alive == 0` compares and drops the result; did you mean `=`, as in `alive = 0;`?",
       "alive = 1; if L > 0 { alive = 0; } v = alive;",
       "Block(Assign(Variable alive, Constant 1), If(Superior(Variable L, Constant 0), Assign(Variable alive, "
       "Constant 0)), Assign(Variable v, Variable alive))"},
      {"(alive == y * 2);",
       "Error at line 1, column 8: `alive == y * 2` compares and drops the result; did you mean `=`, as in "
       "`alive = y * 2;`?",
       "alive = y * 2;", "Block(Assign(Variable alive, Mul(Variable y, Constant 2)))"},
      {"alive == (1 +\n  y);", "Error at line 1, column 7: this comparison compares and drops the result; did you mean `=`?",
       "", ""},
      {"x < 1;", "Error at line 1, column 3: `x < 1` compares and drops the result; test it with if, as in "
       "`if x < 1 { ... }`", "", ""},
      {"a[0] == 1;", "Error at line 1, column 6: `a[0] == 1` compares and drops the result; test it with if, as in "
       "`if a[0] == 1 { ... }`", "", ""},
      {"v = pays on \"2026-04-15\";",
       "Error at line 1, column 10: a payment needs an amount; write it after pays, as in `pays 100 on \"2026-04-15\"`",
       "v = pays 100 on \"2026-04-15\";", "Block(Assign(Variable v, Pays(Constant 100)))"},
      {"pays;", "Error at line 1, column 5: a payment needs an amount; write it after pays, as in `pays 100`", "", ""},
      {"x = 2 * pays in \"EUR\";",
       "Error at line 1, column 14: a payment needs an amount; write it after pays, as in `pays 100`", "", ""},
      {"if 0.03 < L < 0.045 { }", "Error at line 1, column 13: comparisons do not chain; write `0.03 < L and L < 0.045`",
       "if 0.03 < L and L < 0.045 { }",
       "Block(If(And(Inferior(Constant 0.03, Variable L), Inferior(Variable L, Constant 0.045))))"},
      {"if (0.03 < 2 * L\n  <= 0.045) { }",
       "Error at line 2, column 3: comparisons do not chain; write `0.03 < 2 * L and 2 * L <= 0.045`",
       "if (0.03 < 2 * L and 2 * L <= 0.045) { }",
       "Block(If(And(Inferior(Constant 0.03, Mul(Constant 2, Variable L)), InferiorOrEqual(Mul(Constant 2, Variable "
       "L), Constant 0.045))))"},
      // Beside an or, which groups from the left with and, only brackets keep the range.
      {"if y > 0 or 0.03 < L <= 0.045 { }",
       "Error at line 1, column 22: comparisons do not chain; write `(0.03 < L and L <= 0.045)`",
       "if y > 0 or (0.03 < L and L <= 0.045) { }",
       "Block(If(Or(Superior(Variable y, Constant 0), And(Inferior(Constant 0.03, Variable L), "
       "InferiorOrEqual(Variable L, Constant 0.045)))))"},
      {"if a<b<c==d and e { }", "Error at line 1, column 7: comparisons do not chain; write `(a < b and b < c and c == d)`",
       "if (a < b and b < c and c == d) and e { }",
       "Block(If(And(And(And(Inferior(Variable a, Variable b), Inferior(Variable b, Variable c)), Equal(Variable c, "
       "Variable d)), Variable e)))"},
      {"if a < b < " + repeated_text("c + ", 60) + "d { }",
       "Error at line 1, column 10: comparisons do not chain; join them with and, as in `a < b and b < c`", "", ""},
      {"v = True;", "Error at line 1, column 5: `True" + truth_values + "did you mean `true`?", "v = true;",
       "Block(Assign(Variable v, True))"},
      {"if FALSE { }", "Error at line 1, column 4: `FALSE" + truth_values + "did you mean `false`?", "if false { }",
       "Block(If(False))"},
      {"True = 1;", "Error at line 1, column 1: `True" + truth_values + "did you mean `true`?", "", ""},
      {"for False in [1] { }", "Error at line 1, column 5: `False" + truth_values + "did you mean `false`?", "", ""},
      {"if alive = 1 and L <= 0.035 { }",
       "Error at line 1, column 10: `=` assigns, and a condition compares: did you mean `==`, as in `alive == 1`?",
       "if alive == 1 and L <= 0.035 { }",
       "Block(If(And(Equal(Variable alive, Constant 1), InferiorOrEqual(Variable L, Constant 0.035))))"},
      {"if L < 0.04 or alive = y * 2 { }",
       "Error at line 1, column 22: `=` assigns, and a condition compares: did you mean `==`, as in `alive == y * 2`?",
       "if L < 0.04 or alive == y * 2 { }",
       "Block(If(Or(Inferior(Variable L, Constant 0.04), Equal(Variable alive, Mul(Variable y, Constant 2)))))"},
      {"if L < 0.03 { v = 1; } elif L < 0.04 { v = 2; }",
       "Error at line 1, column 24: `elif` is not a word" + no_else_if + "`else { if L < 0.04 { v = 2; } }`?",
       "if L < 0.03 { v = 1; } else { if L < 0.04 { v = 2; } }",
       "Block(If(Inferior(Variable L, Constant 0.03), Assign(Variable v, Constant 1), If(Inferior(Variable L, "
       "Constant 0.04), Assign(Variable v, Constant 2))))"},
      {"if a > b { x = 1; } else if c { if d { } }",
       "Error at line 1, column 26: `else if` is not a form" + no_else_if + "`else { if c { if d { } } }`?",
       "if a > b { x = 1; } else { if c { if d { } } }",
       "Block(If(Superior(Variable a, Variable b), Assign(Variable x, Constant 1), If(Variable c, If(Variable d))))"},
      // A block over several lines is not quoted; nor is one that never closes.
      {"if c { } elsif d {\n  v = 2;\n}", "Error at line 1, column 10: `elsif` is not a word" + no_else_if +
       "`else { if d { ... } }`?", "", ""},
      {"if c { } elseif", "Error at line 1, column 10: `elseif` is not a word" + no_else_if +
       "`else { if ... { ... } }`?", "", ""},
      // A variable so named is no slip.
      {"if c { } elif = 1; elif.append(2);", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    // An empty error would otherwise be compared as a bare prefix, so the script is only required
    // to parse and the remaining checks are skipped.
    if (c.error.empty()) {
      EXPECT_NO_THROW((void)parse_script(c.script));
      continue;
    }
    expect_cv_error([&] { (void)parse_script(c.script); }, CvErrorKind::Parsing, "Parsing error: " + c.error);
    if (!c.remedy.empty()) {
      // Parsing alone would not show that the advice keeps the meaning. In the case with `or`,
      // take y = 1 and L = 0.05: the bracketed rewrite holds because y > 0, but without brackets
      // the left grouping gives (y > 0 or 0.03 < L) and L <= 0.045, which is false.
      EXPECT_EQ(script_tree_text(parse_script(c.remedy)), c.tree);
    }
  }
}

// A condition holds only in an if. Kept in a variable or used as a number, it is refused at
// its operator with the if to write, in the script's own terms; the rewrite parses into the
// tree meant. Its text quoted, the rewrite is too long or spread over lines, only the way.
TEST(Parser, AConditionUsedAsAValueIsRefusedAtItsOperatorWithTheIfToWrite) {
  // The general advice for a place that wants a number. Each case puts the place in front, for
  // instance an operand of `*`, and a sample if behind.
  const std::string as_number = ": test it with if and use a number set in its branches, as in ";
  // The advice depends on where the condition stands. Under `=` the rewrite sets the variable to 0
  // first and to 1 inside the if; under `+=` and `-=` the if alone is enough, since a condition
  // that fails would add or subtract 0; `*=` gets words without a rewrite. Of two comparisons
  // joined by `==`, the left one is reported.
  const struct {
    std::string script;
    // For the first argument of fif an ordering becomes a difference that is positive when it
    // holds: `L < 0.04` gives `0.04 - L`, so L = 0.03 yields 0.01. A compound right side keeps
    // brackets: with L = 1, a = 3 and b = 2, `L - (a - b)` is 0, whereas `L - a - b` would be -4.
    // `L == 0.04` has no such difference and gets the general advice.
    std::string error;
    std::string_view remedy;
    std::string_view tree;
  } cases[] = {
      {"called = L < 0.04;",
       "Error at line 1, column 12: a comparison cannot be kept in a variable: write "
       "`called = 0; if L < 0.04 { called = 1; }`",
       "called = 0; if L < 0.04 { called = 1; }",
       "Block(Assign(Variable called, Constant 0), If(Inferior(Variable L, Constant 0.04), Assign(Variable called, "
       "Constant 1)))"},
      {"x = (L <= 0.04);",
       "Error at line 1, column 8: a comparison cannot be kept in a variable: write `x = 0; if L <= 0.04 { x = 1; }`",
       "", ""},
      {"ok = a < 1 and\n  b > 2;",
       "Error at line 1, column 12: a condition cannot be kept in a variable: test it with if and set the variable in "
       "its branches", "", ""},
      {"ok = a < 1 or b;",
       "Error at line 1, column 12: a condition cannot be kept in a variable: write `ok = 0; if a < 1 or b { ok = 1; }`",
       "", ""},
      {"n += L < 0.04;", "Error at line 1, column 8: a comparison cannot be added to a variable: write "
       "`if L < 0.04 { n += 1; }`",
       "if L < 0.04 { n += 1; }",
       "Block(If(Inferior(Variable L, Constant 0.04), Assign(Variable n, Add(Variable n, Constant 1))))"},
      {"n -= L != 0;", "Error at line 1, column 8: a comparison cannot be subtracted from a variable: write "
       "`if L != 0 { n -= 1; }`", "", ""},
      {"n *= L > 0;", "Error at line 1, column 8: a comparison cannot scale a variable: test it with if and set the "
       "variable in its branches", "", ""},
      {"x = fif(L < 0.04, 1, 0, 0.0002);",
       "Error at line 1, column 11: a comparison cannot be an argument of fif: fif's first argument is the number "
       "whose sign decides, here `0.04 - L`",
       "x = fif(0.04 - L, 1, 0, 0.0002);",
       "Block(Assign(Variable x, Fif(Sub(Constant 0.04, Variable L), Constant 1, Constant 0, Constant 0.0002)))"},
      {"x = fif(L >= a - b, 1, 0, 0.1);",
       "Error at line 1, column 11: a comparison cannot be an argument of fif: fif's first argument is the number "
       "whose sign decides, here `L - (a - b)`",
       "x = fif(L - (a - b), 1, 0, 0.1);",
       "Block(Assign(Variable x, Fif(Sub(Variable L, Sub(Variable a, Variable b)), Constant 1, Constant 0, "
       "Constant 0.1)))"},
      {"x = fif(L == 0.04, 1, 0, 0.1);",
       "Error at line 1, column 11: a comparison cannot be an argument of fif" + as_number +
       "`x = 0; if L == 0.04 { x = 1; }`", "", ""},
      {"x = fif(1, L < 0.04, 0, 0.1);",
       "Error at line 1, column 14: a comparison cannot be an argument of fif" + as_number +
       "`x = 0; if L < 0.04 { x = 1; }`", "", ""},
      {"x = max(L > 0.04, 0);",
       "Error at line 1, column 11: a comparison cannot be an argument of max" + as_number +
       "`x = 0; if L > 0.04 { x = 1; }`", "", ""},
      {"kept.append(L < 0.04);",
       "Error at line 1, column 15: a comparison cannot be an argument of append" + as_number +
       "`x = 0; if L < 0.04 { x = 1; }`", "", ""},
      {"v = pays 100 * (L < 0.04) on \"2026-04-15\";",
       "Error at line 1, column 19: a comparison cannot be an operand of `*`" + as_number +
       "`x = 0; if L < 0.04 { x = 1; }`", "", ""},
      {"pays L < 0.04;", "Error at line 1, column 8: a comparison cannot be a payment's amount" + as_number +
       "`x = 0; if L < 0.04 { x = 1; }`", "", ""},
      {"x = [1, L < 0.04];", "Error at line 1, column 11: a comparison cannot be an element of an array" + as_number +
       "`x = 0; if L < 0.04 { x = 1; }`", "", ""},
      {"x = a[i > 1];", "Error at line 1, column 9: a comparison cannot be an index" + as_number +
       "`x = 0; if i > 1 { x = 1; }`", "", ""},
      {"for i in a < b { }", "Error at line 1, column 12: a comparison cannot be the array a loop runs over" +
       as_number + "`x = 0; if a < b { x = 1; }`", "", ""},
      // Within an if's condition, as a number too.
      {"if (a < b) + 1 > 0 { }", "Error at line 1, column 7: a comparison cannot be an operand of `+`" + as_number +
       "`x = 0; if a < b { x = 1; }`", "", ""},
      {"if 2 ** (a < b) > 0 { }", "Error at line 1, column 12: a comparison cannot be an operand of `**`" + as_number +
       "`x = 0; if a < b { x = 1; }`", "", ""},
      {"if -(a < b or c) > 0 { }", "Error at line 1, column 12: a condition cannot be an operand of `-`" + as_number +
       "`x = 0; if a < b or c { x = 1; }`", "", ""},
      {"if (a < b) == (c < d) { }", "Error at line 1, column 7: a comparison cannot be an operand of `==`" +
       as_number + "`x = 0; if a < b { x = 1; }`", "", ""},
      {"if 1 >= (c\n < d) { }", "Error at line 2, column 2: a comparison cannot be an operand of `>=`: test it with "
       "if and use a number set in its branches", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    expect_cv_error([&] { (void)parse_script(c.script); }, CvErrorKind::Parsing, "Parsing error: " + c.error);
    // Many cases leave the remedy empty because their message repeats a rewrite pattern that
    // another case already parses, or gives none.
    if (!c.remedy.empty()) {
      EXPECT_EQ(script_tree_text(parse_script(c.remedy)), c.tree);
    }
  }
}

// An event's code is usually several lines. Lines count from the event's first line,
// columns from each line's first character, in characters: multi-byte characters are one
// column each and a CR LF line end reads as a line feed.
TEST(Parser, ErrorsInAMultiLineEventNameTheirLineAndTheColumnWithinIt) {
  // These five lines form an event that parses. Each case replaces one of them or adds lines
  // behind, so the expected line number is the place of the changed line in the list.
  const std::string first = "notional = 1000000;";
  const std::string second = "f = RateIndex(\"SOFR\", \"2026-01-15\", \"2026-04-15\");";
  const std::string third = "if f > 0.04 {";
  const std::string fourth = "  payout = pays notional * (f - 0.04) on \"2026-04-15\";";
  const std::string last = "}";
  const struct {
    std::string_view what;
    std::vector<std::string> lines;
    std::string_view error;
  } cases[] = {
      {"first line",
       {"notional = 1e6;", second, third, fourth, last},
       "Parsing error: Invalid numeric literal '1e6': a number has no exponent form at line 1, column 12"},
      {"second line",
       {first, "f = RateIndex(\"SOFR\", \"2026-01-15\" \"2026-04-15\");", third, fourth, last},
       "Parsing error: Error at line 2, column 36: Expected token Comma, found String(\"2026-04-15\")"},
      {"second line, a character no token starts with",
       {first, "f = RateIndex(\"SOFR\", \"2026-01-15\", \"2026-04-15\") $;", third, fourth, last},
       "Parsing error: Invalid character: $ at line 2, column 51"},
      {"fourth line, a date that does not read",
       {first, second, third, "  payout = pays notional * (f - 0.04) on \"2026/04/15\";", last},
       "parsing date at line 4, column 42: Date parsing error: input contains invalid characters"},
      {"last line",
       {first, second, third, fourth, "} else if f < 0 { }"},
       "Parsing error: Error at line 5, column 8: `else if` is not a form of the script language, whose else takes a "
       "block: did you mean `else { if f < 0 { } }`?"},
      {"multi-byte characters before the error on its line",
       {first, second, "taux = \"€ 📈 ünd\"; größe = taux +;", third, fourth, last},
       "Parsing error: Error at line 3, column 33: Expected expression, found Semicolon"},
      {"the end of the input, with a comment and blank lines after the last token",
       {first, second, third, fourth, "# no closing brace", "", ""},
       "Parsing error: Error at line 4, column 55: Unexpected end of input in if body"},
      {"the end of the input on the last line",
       {first, second, third, fourth, last, "x = payout"},
       "Parsing error: Error at line 6, column 11: Expected token Semicolon, found EOF"},
  };
  // Both line ends have to give the same message, so the carriage return may shift neither the
  // line nor the column.
  for (const std::string_view line_end : {"\n", "\r\n"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (line_end == "\n" ? ", LF" : ", CR LF"));
      std::string script;
      for (const std::string& line : c.lines) script += line + std::string(line_end);
      try {
        (void)parse_script(script);
        ADD_FAILURE() << "parsed";
      } catch (const CvError& e) {
        // Only the text is compared: the case with the unreadable date starts with what was being
        // read, the others with `Parsing error:`.
        EXPECT_EQ(e.text(), c.error);
      }
    }
  }
}

namespace {

// The error parsing `script` throws; a script that parses fails the test.
CvError script_parse_failure(std::string_view script) {
  try {
    (void)parse_script(script);
  } catch (const CvError& e) {
    // Returned by value, so that the caller can look at kind, text and note after the handler has
    // ended.
    return e;
  }
  // This records the failure but does not leave the function, so a value still has to be returned.
  // The empty error then fails the caller's own comparisons as well.
  ADD_FAILURE() << "parsed";
  return CvError::plain("");
}

}  // namespace

// Placed at the text that does not read.
TEST(Parser, ValueReaderFailuresAreWrappedWithWhatWasBeingRead) {
  // Each column is that of the opening quote of the argument at fault, not of the call: in the
  // second cvg case the first date is fine and the error points to the second, at column 23.
  // `Spot("EUR", "2025-03-31")` fails as a currency because a currency code in first place makes
  // the second argument one too.
  const struct {
    std::string_view script;
    // Just the start of the message, up to the colon; the cause that follows it is left open here.
    std::string_view prefix;
  } cases[] = {
      {"pays 1 on \"30/06/2025\";", "parsing date at line 1, column 11: "},
      {"pays 1 in \"EURO\";", "parsing currency at line 1, column 11: "},
      {"x = cvg(\"2025-01-01\", \"2026-01-01\", \"ACT/360\");", "parsing day counter at line 1, column 37: "},
      {"x = cvg(\"2025-01-01\", \"2026-13-01\", \"Actual360\");", "parsing date at line 1, column 23: "},
      {"x = Spot(\"EUR\", \"2025-03-31\");", "parsing currency at line 1, column 17: "},
      {"x = Spot(\"EUR\", \"JPY\", \"31/03/2025\");", "parsing date at line 1, column 24: "},
      {"x = Df(\"SOFR\");", "parsing date at line 1, column 8: "},
      {"x = RateIndex(\"EURIBOR6m\", \"2025-01-01\", \"bad\");", "parsing date at line 1, column 42: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    const CvError e = script_parse_failure(c.script);
    EXPECT_EQ(e.kind(), CvErrorKind::Context);
    // Searching backwards from position 0 can match nowhere but at the start, so a result of 0
    // means that the text begins with the prefix.
    EXPECT_EQ(e.text().rfind(c.prefix, 0), 0u) << e.text();
  }
}

// A name called as a function the language does not have is read as a variable, so the
// parse fails at its parenthesis as it would anyway; the error keeps that text and gains a
// note naming the name and listing the functions. Only the error at that parenthesis does:
// a call of one inside `pays` parses (amounts written one after another are added), and the
// note then goes with the name the failure is at.
TEST(Parser, ACallOfAFunctionTheLanguageLacksGetsANoteListingItsFunctions) {
  // The list is spelled out in the order the note uses, so a function added to the language, or a
  // reordering, has to be repeated here.
  const std::string functions = " is not a function of the script language, whose functions are ln, exp, pow, min, max, "
                                "fif, cvg, range, Df, RateIndex and Spot";
  const struct {
    std::string_view script;
    std::string_view error;
    // The name stands in front of the shared list; an empty text requires that the error carries
    // no note. Whether the name means anything is not considered: `x (2)` gets the note too, even
    // with the space before the parenthesis.
    std::string note;
  } cases[] = {
      {"y = Sqrt(x);", "Parsing error: Error at line 1, column 9: Expected token Semicolon, found OpenParen",
       "Sqrt" + functions},
      {"y = 1 +\n  Exp\n(1);", "Parsing error: Error at line 3, column 1: Expected token Semicolon, found OpenParen",
       "Exp" + functions},
      {"if abs(x) > 0 { }", "Parsing error: Error at line 1, column 7: Expected token OpenCurlyParen, found OpenParen",
       "abs" + functions},
      {"pays Sqrt(2); y = Exp(1);",
       "Parsing error: Error at line 1, column 22: Expected token Semicolon, found OpenParen", "Exp" + functions},
      {"y = x (2);", "Parsing error: Error at line 1, column 7: Expected token Semicolon, found OpenParen",
       "x" + functions},
      // Errors elsewhere have no note.
      {"y = Sqrt;;", "Parsing error: Error at line 1, column 10: Expected expression, found Semicolon", ""},
      {"z = 1 +; y = Sqrt(2);", "Parsing error: Error at line 1, column 8: Expected expression, found Semicolon", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    const CvError e = script_parse_failure(c.script);
    EXPECT_EQ(e.kind(), CvErrorKind::Parsing);
    EXPECT_EQ(e.text(), c.error);
    EXPECT_EQ(e.note(), c.note);
  }
}

// Unlike an unreadable date, which is wrapped in a Context error, a lexer failure keeps its
// Parsing kind and its wording when it passes through the parser.
TEST(Parser, LexerErrorsComeThroughUnchanged) {
  expect_cv_error([] { (void)parse_script("x = $;"); }, CvErrorKind::Parsing,
                  "Parsing error: Invalid character: $ at line 1, column 5");
}

// Every pass and evaluator recurses over the tree, so its height is bounded when it is
// built, whatever shape makes it deep.
TEST(Parser, RefusesScriptsNestedOrChainedBeyondTheLimit) {
  // Two sizes, each ten above a limit: n for shapes that open a bracket, a sign, a call or a block
  // inside another, and tall for chains written one after the other.
  const std::size_t n = kMaxScriptNesting + 10;
  const std::size_t tall = kMaxScriptTreeHeight + 10;
  // A chain looks flat but is not: in `1 + 1 + 1` each further operator takes the whole sum so far
  // as its left child, so the tree grows by one level per operator. The last entry has 100,000
  // operators, and it too must end in an ordinary error and not in an exhausted stack.
  const std::string deep[] = {
      "x = " + repeated_text("(", n) + "1" + repeated_text(")", n) + ";",
      "x = " + repeated_text("-", n) + "y;",
      "x = " + repeated_text("[", n) + repeated_text("]", n) + ";",
      "x = 1" + repeated_text(" + 1", tall) + ";",
      "x = a" + repeated_text("[0]", tall) + ";",
      "x = a" + repeated_text(".mean()", tall) + ";",
      repeated_text("if c { ", n) + repeated_text("} ", n),
      repeated_text("for i in a { ", n) + repeated_text("} ", n),
      "x = 1" + repeated_text(" ** 1", tall) + ";",
      "b = c" + repeated_text(" and c", tall) + ";",
      "x = " + repeated_text("min(1, ", n) + "1" + repeated_text(")", n) + ";",
      "x = 1" + repeated_text(" + 1", 100'000) + ";",
  };
  for (const std::string& script : deep) {
    // Only the first 40 characters go into the trace, because the longest script here has some
    // 400,000.
    SCOPED_TRACE(script.substr(0, 40));
    try {
      (void)parse_script(script);
      ADD_FAILURE() << "parsed";
    } catch (const CvError& e) {
      EXPECT_EQ(e.kind(), CvErrorKind::Parsing);
      const bool nesting = e.text().find("Script nesting exceeds the limit of 64 levels") != std::string::npos;
      const bool height = e.text().find("Script tree height exceeds the limit of 256 levels") != std::string::npos;
      // Which of the two limits trips first depends on the shape, so either message will do.
      EXPECT_TRUE(nesting || height) << e.text();
    }
  }
  // The counterpart to the refusals: 200 additions make a tall tree that is still under the limit
  // of 256 and must parse.
  EXPECT_NO_THROW((void)parse_script("x = 1" + repeated_text(" + 1", 200) + ";"));
}

}  // namespace corvane

namespace corvane {
namespace {

// The deepest script of a shape that still parses: `make(n)` is the script of n levels.
template <class Make>
std::string deepest_accepted(Make make) {
  // Counting down makes the first script that parses the deepest one. This relies on the starting
  // size being refused; a shape that still parsed there would come back at that size without being
  // its deepest.
  for (std::size_t n = kMaxScriptTreeHeight + 5; n > 0; --n) {
    // A CvError only means that this size is too deep, so it is swallowed and the next smaller one
    // is tried. Any other exception ends the search.
    try {
      (void)parse_script(make(n));
      return make(n);
    } catch (const CvError&) {
    }
  }
  // No size parsed. The caller asserts that the script is not empty, so a shape with a syntax slip
  // does not go unnoticed.
  return {};
}

// Compiles the script and runs it plainly and smoothed; a CvError is an orderly outcome.
void compile_and_run_everything(const std::string& script) {
  // Only CvError is absorbed. This runs inside a thread's start function, where any other
  // exception would go uncaught and end the whole test program.
  try {
    CompiledScript c = compile_script({{Date(2025, 6, 30), script}});
    // The copy is never read. It is made here and destroyed at the end of the block so that both
    // recursions run on this thread's stack.
    const Node copy = c.events.events()[0].root.clone();
    // Declared before the evaluators because they are given its address: it is destroyed after
    // them and stays valid for both runs.
    const std::vector<SimulationData> scenario = flat_script_scenario(c, {.discount = 1.0, .spot = 100.0});
    SingleScenarioEvaluator plain(c.names.size());
    plain.set_scenario(&scenario);
    (void)plain.visit_events(c.events, c.names);
    // The smoothed evaluator also takes the level sizes from the compiled script, so compilation
    // has to come before either run.
    FuzzyEvaluator smoothed(c.names.size(), c.level_sizes);
    smoothed.set_scenario(&scenario);
    (void)smoothed.visit_events(c.events, c.names);
  } catch (const CvError&) {
  }
}

// The signature is the one pthread_create asks for, so the scripts arrive as an untyped pointer,
// and the cast is right only for the address of a vector of strings. Nothing is reported back: a
// script that needs too much stack crashes the process.
void* run_deep_scripts(void* scripts) {
  for (const std::string& s : *static_cast<std::vector<std::string>*>(scripts)) compile_and_run_everything(s);
  return nullptr;
}

}  // namespace

// A small stack for a worker thread. AddressSanitizer puts guard zones around every local,
// which makes each frame several times larger, so its builds get four times the room.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kSmallStack = 4 * 512 * 1024;
#else
// This is 524,288 bytes, against 2,097,152 in the AddressSanitizer branch.
constexpr std::size_t kSmallStack = 512 * 1024;
#endif

// The height bound is what keeps every recursion over a tree short: the deepest script the
// parser accepts, of each shape, goes through every pass, both evaluators, a copy and its
// destruction on a thread with a small stack.
TEST(Parser, TheDeepestAcceptedScriptsRunThroughEveryPassOnASmallStack) {
  // Gives values to the names the shapes use. It is put in front only after the search, which
  // needs no definitions because parsing accepts unknown variables, and its statements stand
  // beside the deep one and not around it.
  const std::string prefix = "s = Spot(\"S\"); x = 1; y = 0; a = [1]; ";
  std::vector<std::string> scripts = {
      deepest_accepted([](std::size_t n) { return "y = 1" + repeated_text(" + s", n) + ";"; }),
      deepest_accepted([](std::size_t n) {
        // The number of closing braces has to match: for n = 2 this is `if s > 100 { if s > 100 {
        // y = y + s; } }`.
        return repeated_text("if s > 100 { ", n) + "y = y + s; " + repeated_text("} ", n);
      }),
      deepest_accepted([](std::size_t n) {
        // Nests through the else branches where the shape above uses the then branches. The
        // scenario is built with a spot of 100, for which `s > 100` is false, so here the path
        // through the false branches leads down to the innermost statement.
        return repeated_text("if s > 100 { } else { ", n) + "y = 1; " + repeated_text("} ", n);
      }),
      deepest_accepted([](std::size_t n) {
        // For n = 2 this is `-(-(s))`, with one Neg node per level.
        return "y = " + repeated_text("-(", n) + "s" + repeated_text(")", n) + ";";
      }),
      deepest_accepted([](std::size_t n) {
        // Brackets leave no node in the tree, so this shape is stopped by the nesting limit and
        // not by the tree height; what it strains is the parser's own recursion.
        return "y = " + repeated_text("(", n) + "s" + repeated_text(")", n) + ";";
      }),
      deepest_accepted([](std::size_t n) {
        // The prefix makes `a` an array of one element, and that keeps this affordable: n nested
        // loops run the innermost statement once, whereas two elements would run it 2 to the power
        // n times.
        return repeated_text("for i in a { ", n) + "y = y + i; " + repeated_text("} ", n);
      }),
      deepest_accepted([](std::size_t n) { return "y = " + repeated_text("[", n) + repeated_text("]", n) + ";"; }),
      deepest_accepted([](std::size_t n) { return "y = a" + repeated_text("[0]", n) + ";"; }),
      deepest_accepted([](std::size_t n) { return "y = a" + repeated_text(".append(1)", n) + ";"; }),
      deepest_accepted([](std::size_t n) { return "if s > 0" + repeated_text(" and s > 1", n) + " { y = 1; }"; }),
      deepest_accepted([](std::size_t n) {
        // For n = 2 the condition is `fif(fif(s - 1, 1, 0, 1) - 1, 1, 0, 1) > 0`. Each level adds
        // a Fif and a Sub node, so the tree grows by two levels for every n.
        return "if " + repeated_text("fif(", n) + "s" + repeated_text(" - 1, 1, 0, 1)", n) + " > 0 { y = 2; }";
      }),
      deepest_accepted([](std::size_t n) {
        // The calls nest in the second argument: n = 2 gives `min(s, min(s, s))`.
        return "y = " + repeated_text("min(s, ", n) + "s" + repeated_text(")", n) + ";";
      }),
  };
  for (std::string& s : scripts) {
    // An empty entry would leave just the prefix to run, and the shape would seem to pass without
    // having been tried.
    ASSERT_FALSE(s.empty());
    s = prefix + s;
  }
  // Plain pthreads are used because std::thread offers no way to choose the stack size. The size
  // has to be in the attributes before the thread is created, as it cannot be changed afterwards.
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kSmallStack);
  pthread_t thread;
  // The thread works on the vector in this function's frame, which stays alive because the join
  // below waits for the thread to finish.
  ASSERT_EQ(pthread_create(&thread, &attributes, run_deep_scripts, &scripts), 0);
  // Getting past this line is the actual result: an overflowing stack in the thread would have
  // killed the process before the join returned.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

}  // namespace corvane
