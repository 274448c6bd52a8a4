/*
 * Checks that the item-copying helpers hold their own references, so a container can change or
 * vanish while its items are still in use. dict_items is tested by emptying the dict afterwards,
 * sequence_items by comparing its copies with a list written out by hand and by an iterable whose
 * `__iter__` raises.
 */
#include "conv/owned_items.hpp"

#include <gtest/gtest.h>
#include <pybind11/eval.h>
#include <pybind11/pybind11.h>

#include "embedded_python.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

using testing::py_eval;

TEST(OwnedItems, ADictsItemsOutliveTheDictBeingEmptied) {
  py::dict dict = py_eval("{'a': object(), 'b': [1, 2]}");
  const OwnedPairs items = dict_items(dict);
  dict.clear();  // the dict held the only other references
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].first.cast<std::string>(), "a");
  EXPECT_EQ(Py_TYPE(items[0].second.ptr()), &PyBaseObject_Type);
  EXPECT_TRUE(items[1].second.equal(py_eval("[1, 2]")));
}

TEST(OwnedItems, ASequenceIsCopiedAsItStandsWhateverItsKind) {
  const struct {
    const char* python;
    const char* expected;
  } cases[] = {
      {"[1, 'x', None]", "[1, 'x', None]"},
      {"(1, 2)", "[1, 2]"},
      {"range(3)", "[0, 1, 2]"},
      {"(n * n for n in range(3))", "[0, 1, 4]"},
      {"type('L', (list,), {'__iter__': lambda self: iter([9])})([1, 2])", "[1, 2]"},  // the list's own items
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.python);
    py::list copy;
    // Appending into a new list brings the different sources to one form, so (1, 2) and range(3)
    // can both be compared with a plain list.
    for (const py::object& item : sequence_items(py_eval(c.python))) copy.append(item);
    EXPECT_TRUE(copy.equal(py_eval(c.expected)));
  }
}

TEST(OwnedItems, AnIterableThatFailsPassesItsErrorOn) {
  try {
    (void)sequence_items(py_eval("type('Broken', (), {'__iter__': lambda self: 1 / 0})()"));
    FAIL() << "copied";
  } catch (const py::error_already_set& e) {
    EXPECT_TRUE(e.matches(PyExc_ZeroDivisionError));
  }
}

}  // namespace
}  // namespace corvane
