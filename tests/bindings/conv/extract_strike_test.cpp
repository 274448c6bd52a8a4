/*
 * Checks how a Python number, the text 'ATM' or a tagged dict becomes an absolute, at-the-money or
 * relative Strike, and the exact message for whatever is refused. Both tests run a table of Python
 * expressions through extract_strike.
 */
#include "conv/extract_strike.hpp"

#include <gtest/gtest.h>
#include <pybind11/pybind11.h>

#include "embedded_python.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

using testing::corvane_error_text;
using testing::py_eval;

// Numbers need not be floats: True counts as 1 because Python's bool is an int, and Fraction(1, 4)
// converts to exactly 0.25. The text ATM matches in any case.
TEST(ExtractStrike, NumbersAtmAndTaggedDicts) {
  const struct {
    const char* python;
    Strike expected;
  } cases[] = {
      {"0.25", Strike::absolute(0.25)},
      {"1", Strike::absolute(1.0)},
      {"True", Strike::absolute(1.0)},
      {"__import__('fractions').Fraction(1, 4)", Strike::absolute(0.25)},
      {"'ATM'", Strike::atm()},
      {"'aTm'", Strike::atm()},
      {"{'Relative': -0.005}", Strike::relative(-0.005)},
      {"{'Absolute': 4}", Strike::absolute(4.0)},
      {"{'Atm': None}", Strike::atm()},
      {"'Atm'", Strike::atm()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.python);
    EXPECT_EQ(extract_strike(py_eval(c.python)), c.expected);
  }
}

// Text is not trimmed, so ' atm' fails, and '0.01' is not parsed. 10**400 is refused by type
// because it exceeds the range of a double, while NaN has a message of its own.
TEST(ExtractStrike, TextIsNeverANumberAndOtherKindsNameTheirType) {
  const std::string expected_kinds = "invalid strike: expected a float, 'ATM', or native tagged dict, got ";
  const struct {
    const char* python;
    std::string message;
  } cases[] = {
      {"' atm'", expected_kinds + "str"},
      {"'0.01'", expected_kinds + "str"},
      {"None", expected_kinds + "NoneType"},
      {"[0.01]", expected_kinds + "list"},
      {"10**400", expected_kinds + "int"},
      {"{'Moneyness': 1.0}", "invalid strike: unknown variant `Moneyness`, expected one of `Absolute`, `Atm`, `Relative`"},
      {"{'Relative': 'x'}",
       "invalid strike: field `Relative`: unexpected type: 'str' object cannot be converted to 'float'"},
      {"{'Relative': float('inf')}",
       "invalid strike: field `Relative`: invalid value: floating point `inf`, expected a finite number"},
      {"float('nan')", "invalid strike: NaN is not a strike level"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.python);
    const py::object value = py_eval(c.python);
    // Messages are compared in full, so adding or renaming a Strike variant changes the
    // `Moneyness` row.
    EXPECT_EQ(corvane_error_text([&] { (void)extract_strike(value); }), c.message);
  }
}

}  // namespace
}  // namespace corvane
