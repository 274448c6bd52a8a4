/*
 * Checks both directions of market index conversion: Python values read into a MarketIndex, and
 * index objects written out in the plain form that records use. The reading tests run tables of
 * Python expressions through extract_market_index. The writing tests put index objects into dicts,
 * as values and as keys, and pass them to record_input or from_py.
 */
#include "conv/extract_market_index.hpp"

#include <gtest/gtest.h>
#include <pybind11/pybind11.h>

#include <map>

#include "conv/holders.hpp"
#include "conv/record_conversion.hpp"
#include "conv/record_input.hpp"
#include "embedded_python.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

using testing::corvane_error_text;
using testing::py_eval;

// The embedded module's stand-in MarketIndex class binds the holder the real class binds.
py::object index_object(MarketIndex index) {
  (void)py::module_::import("corvane");
  // The import has to come first: it registers the Python class for the holder, and without that
  // registration the cast has no type to convert to.
  return py::cast(MarketIndexHolder{std::move(index)});
}

TEST(ExtractMarketIndex, TakesObjectsPlainNamesAndTaggedDicts) {
  const struct {
    const char* python;
    MarketIndex expected;
  } cases[] = {
      {"'SOFR'", MarketIndexKind::SOFR},
      {"'EURIBOR3m'", MarketIndexKind::EURIBOR3m},
      {"{'Equity': 'ACME'}", MarketIndex::equity("ACME")},
      {"collections.OrderedDict(Credit='ACME')", MarketIndex::credit("ACME")},
      {"{'Collateral': ('USD', 'EUR')}", MarketIndex::collateral(Currency::USD, Currency::EUR)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.python);
    EXPECT_EQ(extract_market_index(py_eval(c.python)), c.expected);
  }
  // Built in C++ rather than from an expression, this covers the path that unwraps an existing
  // object.
  EXPECT_EQ(extract_market_index(index_object(MarketIndex::equity("ACME"))), MarketIndex::equity("ACME"));
}

// The wording depends on the kind of input: text is quoted in the message, a dict's fault is
// described without quoting the dict, and anything else is named by its type.
TEST(ExtractMarketIndex, NamesTheTextTheDictsFaultOrTheTypeGiven) {
  const struct {
    const char* python;
    const char* message_start;
  } cases[] = {
      // Text is exact, as inside a record: not the class's lenient parse.
      {"'sofr'", "invalid market index 'sofr': unknown variant `sofr`, expected one of `SOFR`, `SOFRCompounded`"},
      {"'FX:EURUSD'", "invalid market index 'FX:EURUSD': unknown variant `FX:EURUSD`, expected one of `SOFR`"},
      {"{'Equity': 5}",
       "invalid market index: field `Equity`: unexpected type: 'int' object cannot be converted to 'str'"},
      {"{'Bond': 'X'}", "invalid market index: unknown variant `Bond`, expected one of `SOFR`"},
      {"{'Equity': 'A', 'Credit': 'B'}", "invalid market index: expected tagged enum dict to have exactly 1 key"},
      {"5", "invalid market index: expected a MarketIndex, string, or native tagged dict, got int"},
      {"['SOFR']", "invalid market index: expected a MarketIndex, string, or native tagged dict, got list"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.python);
    const py::object value = py_eval(c.python);
    const std::string message = corvane_error_text([&] { (void)extract_market_index(value); });
    // Only the opening is compared, as the list of variants runs on past it. A message shorter
    // than the expected start makes substr return less, so the comparison fails instead of
    // throwing.
    EXPECT_EQ(message.substr(0, std::string_view(c.message_start).size()), c.message_start) << message;
  }
}

// An index without data becomes a string, and one with data becomes a dict with a single key. The
// conversion also reaches inside containers, where the tuple under 'pair' comes out as a list.
TEST(RecordInput, WritesMarketIndicesInTheirRecordForm) {
  py::dict input;
  input["sofr"] = index_object(MarketIndexKind::SOFR);
  input["acme"] = index_object(MarketIndex::equity("ACME"));
  input["pair"] = py::make_tuple(index_object(MarketIndex::collateral(Currency::USD, Currency::EUR)));
  EXPECT_TRUE(record_input(input).equal(
      py_eval("{'sofr': 'SOFR', 'acme': {'Equity': 'ACME'}, 'pair': [{'Collateral': ['USD', 'EUR']}]}")));

  // A fixing history keyed by plain indices reads as if keyed by their names.
  py::dict fixings;
  fixings[index_object(MarketIndexKind::ESTR)] = 0.039;
  // The string key type works because the ESTR object is turned into 'ESTR' before the map is
  // read.
  const auto read = from_py<std::map<std::string, double>>(fixings, "fixings");
  EXPECT_EQ(read, (std::map<std::string, double>{{"ESTR", 0.039}}));
}

TEST(RecordInput, AKeyThatBecomesADictIsTheHostsUnhashableError) {
  py::dict input;
  // The index object itself can be a key, so this insertion succeeds. The failure comes later,
  // when record_input replaces the key with {'Equity': 'ACME'}, which Python cannot hash.
  input[index_object(MarketIndex::equity("ACME"))] = 1.0;
  try {
    (void)record_input(input);
    FAIL() << "normalised";
  } catch (py::error_already_set& e) {
    // Python's own exception must arrive unchanged, not wrapped in a CorvaneError.
    EXPECT_TRUE(e.matches(PyExc_TypeError));
    EXPECT_EQ(py::str(e.value()).cast<std::string>(), "unhashable type: 'dict'");
  }
}

}  // namespace
}  // namespace corvane
