#include "conv/record_input.hpp"

#include <gtest/gtest.h>
#include <pybind11/eval.h>
#include <pybind11/pybind11.h>

#include "conv/dict_bridge.hpp"
#include "embedded_python.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

using testing::py_eval;

TEST(RecordInput, RebuildsContainersAndTurnsTuplesIntoLists) {
  const py::object input = py_eval("{'dates': ('2024-01-02', '2024-01-03'), 'nested': [{'k': (1,)}], 'x': None}");
  const py::object output = record_input(input);
  EXPECT_TRUE(output.equal(py_eval("{'dates': ['2024-01-02', '2024-01-03'], 'nested': [{'k': [1]}], 'x': None}")));
  EXPECT_FALSE(output.is(input));
  EXPECT_FALSE(output["nested"].is(input["nested"]));
  EXPECT_TRUE(PyList_CheckExact(py::object(output["dates"]).ptr()));
}

TEST(RecordInput, WritesTheModulesOwnValuesInTheirTextForm) {
  // The embedded module's Date, Period and MarketIndex are stand-ins binding the real
  // holders, Frequency is the real class; `corvane` in these expressions is that module.
  const py::object with_objects = py_eval(
      "{'start': corvane.Date(2024, 3, 15), 'tenor': corvane.Period('18M'), 'frequency': corvane.Frequency.Quarterly,"
      " 'index': corvane.MarketIndex.named('SOFR'), 'fixings': {corvane.Date(2024, 3, 14): 0.0531},"
      " 'legs': (corvane.MarketIndex.equity('ACME'),)}");
  const py::object with_text = py_eval(
      "{'start': '2024-03-15', 'tenor': '18M', 'frequency': 'Quarterly', 'index': 'SOFR',"
      " 'fixings': {'2024-03-14': 0.0531}, 'legs': [{'Equity': 'ACME'}]}");
  EXPECT_TRUE(record_input(with_objects).equal(with_text));
  EXPECT_EQ(json_dump(json_from_python(record_input(with_objects))), json_dump(json_from_python(with_text)));
}

TEST(RecordInput, LeavesSwaptionTypeForTheReaderToRefuse) {
  const py::object input = py_eval("{'kind': corvane.SwaptionType('Payer')}");
  EXPECT_TRUE(record_input(input)["kind"].is(input["kind"]));
  try {
    (void)json_from_python(record_input(input));
    FAIL() << "read";
  } catch (const DictBridgeError& e) {
    EXPECT_EQ(e.message(), "field `kind`: unsupported type SwaptionType");
  }
}

// A datetime.date (a datetime names its day) reads as its text, in a value and in a key, as
// a trade argument takes it; a time of day alone is no date.
TEST(RecordInput, WritesADatetimeDateAsItsText) {
  const py::object with_dates = py_eval(
      "{'reference_date': datetime.date(2024, 1, 2), 'fixings': {datetime.datetime(2024, 1, 3, 17, 30): 0.0531}}");
  EXPECT_TRUE(record_input(with_dates).equal(py_eval("{'reference_date': '2024-01-02', 'fixings': {'2024-01-03': 0.0531}}")));
  const py::object time = py_eval("datetime.time(17, 30)");
  EXPECT_TRUE(record_input(time).is(time));
}

TEST(RecordInput, PassesEverythingElseThroughUnchanged) {
  for (const char* python : {"'SOFR'", "1.5", "None", "{'a', 'b'}"}) {
    SCOPED_TRACE(python);
    const py::object value = py_eval(python);
    EXPECT_TRUE(record_input(value).is(value));
  }
}

TEST(RecordInput, LeavesTheCallersObjectsAsTheyWere) {
  const py::object input = py_eval("[('a', [1, 2]), {'b': (3,)}]");
  const py::object before = py_eval("[('a', [1, 2]), {'b': (3,)}]");
  (void)record_input(input);
  EXPECT_TRUE(input.equal(before));
}

TEST(RecordInput, StopsAtTheBridgesDepthSoTheBridgeReportsIt) {
  // A list that holds itself would otherwise be rebuilt without end.
  const py::object looped = record_input(py_eval("(lambda a: (a.append(a), a)[1])([])"));
  try {
    (void)json_from_python(looped);
    FAIL() << "read";
  } catch (const DictBridgeError& e) {
    EXPECT_EQ(e.message(), "recursion limit exceeded");
  }
}

TEST(RecordInput, PassesOnTheErrorOfAKeyThatCannotBeStored) {
  // A key object whose hash fails cannot enter the rebuilt dict: the host's error comes out.
  py::dict globals = py::globals();
  py::exec(R"(
class Key:
    def __init__(self): self.calls = 0
    def __hash__(self):
        self.calls += 1
        if self.calls > 1: raise TypeError("unhashable now")
        return 1
)", globals);
  const py::object input = py::dict();
  input[globals["Key"]()] = 1;
  try {
    (void)record_input(input);
    FAIL() << "normalised";
  } catch (py::error_already_set& e) {
    EXPECT_TRUE(e.matches(PyExc_TypeError));
  }
}

}  // namespace
}  // namespace corvane
