#include "conv/dict_bridge.hpp"

#include <gtest/gtest.h>
#include <pybind11/eval.h>
#include <pybind11/pybind11.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <string>

#include "embedded_python.hpp"

namespace py = pybind11;
using nlohmann::ordered_json;

namespace corvane {
namespace {

using testing::py_eval;

std::string bridge_error(const char* python) {
  const py::object value = py_eval(python);
  try {
    (void)json_from_python(value);
  } catch (const DictBridgeError& e) {
    return e.message();
  }
  return "<read>";
}

TEST(DictBridge, ReadsPlainPythonDataAsTheJsonFormWithTheSameKeys) {
  const struct {
    const char* python;
    const char* json;
  } cases[] = {
      {"{'base': 'EUR', 'quote': 'USD', 'rate': 1.0842}", R"({"base":"EUR","quote":"USD","rate":1.0842})"},
      {"{'z': 1, 'a': 2}", R"({"z":1,"a":2})"},  // the dict's own order is kept
      {"[1, -2, 2**63, 2**64 + 2, True, None]", R"([1,-2,9223372036854775808,1.8446744073709552e19,true,null])"},
      {"('SOFR', ('EUR', 3))", R"(["SOFR",["EUR",3]])"},
      {"collections.OrderedDict([('b', 1), ('a', 2)])", R"({"b":1,"a":2})"},
      {"types.MappingProxyType({'k': [1.5]})", R"({"k":[1.5]})"},
      {"range(3)", "[0,1,2]"},
      // A set has no order of its own (str hashes change between processes): ascending.
      {"{'USD', 'EUR', 'JPY'}", R"(["EUR","JPY","USD"])"},
      {"'\\u20acSTR'", "\"\xe2\x82\xacSTR\""},
      // A lone surrogate, in a key or a value, is kept in its escaped spelling.
      {"{'Fixed\\ud800': ['\\udfff']}", R"({"Fixed\\ud800":["\\udfff"]})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.python);
    EXPECT_EQ(json_dump(json_from_python(py_eval(c.python))), ordered_json::parse(c.json).dump());
  }
  // NaN and the infinities are passed on: the record reader refuses them naming their field.
  const JsonNode non_finite = json_from_python(py_eval("[float('nan'), float('-inf')]"));
  EXPECT_TRUE(std::isnan(non_finite.items[0].float_value));
  EXPECT_EQ(non_finite.items[1].float_value, -std::numeric_limits<double>::infinity());
}

// Only a floating-point field takes such an integer; an integer field names the digits given.
TEST(DictBridge, KeepsTheDigitsOfAnIntegerBeyond64Bits) {
  const JsonNode big = json_from_python(py_eval("-(2**64 + 2)"));
  EXPECT_EQ(big.kind, JsonNode::Kind::Float);
  EXPECT_EQ(big.float_value, -18446744073709551618.0);
  EXPECT_EQ(big.text, "-18446744073709551618");
  EXPECT_EQ(json_from_python(py_eval("2.5")).text, "");
}

TEST(DictBridge, NamesWhatItCannotRead) {
  const struct {
    const char* python;
    const char* message;
  } cases[] = {
      {"{1: 'x'}", "dict keys must have type str"},
      {"{'values': {1: 'x'}}", "field `values`: dict keys must have type str"},
      // Named by its key path, as the record reader names a value of the wrong kind.
      {"{'when': datetime.date(2024, 1, 2)}", "field `when`: unsupported type date"},
      {"{'quotes': [{'mid': 1.0}, {'mid': 2j}]}", "field `quotes[1].mid`: unsupported type complex"},
      {"[b'bytes']", "field `[0]`: unsupported type bytes"},
      {"[10**400]", "field `[0]`: OverflowError: int too large to convert to float"},
      // A set's elements come in no order of their own: the set is named.
      {"{'names': {b'a'}}", "field `names`: unsupported type bytes"},
      {"b'bytes'", "unsupported type bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.python);
    EXPECT_EQ(bridge_error(c.python), c.message);
  }
}

// Another library's numbers (numpy's int64 and float32 are registered so) read as Python's
// own: an integral one as operator.index gives it, any other real one as float() does.
TEST(DictBridge, ReadsAnotherLibrarysNumbersAsPythonsOwn) {
  py::dict globals = py::globals();
  py::exec(R"(
import decimal, fractions, numbers
class Count:
    def __init__(self, n): self.n = n
    def __index__(self): return self.n
numbers.Integral.register(Count)
class Refusing(Count):
    def __index__(self): raise ValueError('no index')
numbers.Integral.register(Refusing)
)", globals);
  const py::object values = py::eval(
      "[fractions.Fraction(1, 4), Count(3), Count(2**64 - 1), Count(-7), decimal.Decimal('0.4')]", globals);
  EXPECT_EQ(json_dump(json_from_python(values)), "[0.25,3,18446744073709551615,-7,0.4]");
  try {
    (void)json_from_python(py::eval("{'n': [Refusing(1)]}", globals));
    FAIL() << "read";
  } catch (const DictBridgeError& e) {
    EXPECT_EQ(e.message(), "field `n[0]`: ValueError: no index");
  }
  EXPECT_FALSE(PyErr_Occurred());
}

TEST(DictBridge, ReportsAnExceptionRaisedByAMappingAsItsTypeAndText) {
  py::dict globals = py::globals();
  py::exec(R"(
import collections.abc
class Broken(collections.abc.Mapping):
    def __getitem__(self, key): raise KeyError('vanished')
    def __iter__(self): return iter(['rate'])
    def __len__(self): return 1
)", globals);
  try {
    (void)json_from_python(globals["Broken"]());
    FAIL() << "read";
  } catch (const DictBridgeError& e) {
    EXPECT_EQ(e.message(), "field `rate`: KeyError: 'vanished'");
  }
  EXPECT_FALSE(PyErr_Occurred());
}

TEST(DictBridge, RefusesNestingBeyondItsLimitInsteadOfRecursing) {
  EXPECT_NO_THROW((void)json_from_python(py_eval("eval('[' * 128 + ']' * 128)")));
  EXPECT_EQ(bridge_error("eval('[' * 129 + ']' * 129)"), "recursion limit exceeded");
  EXPECT_EQ(bridge_error("(lambda a: (a.append(a), a)[1])([])"), "recursion limit exceeded");
  EXPECT_EQ(bridge_error("(lambda d: (d.__setitem__('self', d), d)[1])({})"), "recursion limit exceeded");
}

TEST(DictBridge, WritesJsonBackAsPythonData) {
  const auto value = parse_json_text(R"({"Equity": "ACME", "pillars": [1, 2.5, null, true], "big": 18446744073709551615})");
  const py::object written = python_from_json(value);
  EXPECT_TRUE(written.equal(py_eval("{'Equity': 'ACME', 'pillars': [1, 2.5, None, True], 'big': 2**64 - 1}")));
  EXPECT_EQ(json_dump(json_from_python(written)), json_dump(value));
}

}  // namespace
}  // namespace corvane
