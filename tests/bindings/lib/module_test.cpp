/*
 * Checks the corvane module from the C side: the definition its entry point returns, the execution
 * step called by hand, and the order in which classes are registered. The execution step is taken
 * from the first slot of the definition and run on a non-module and on a new module object.
 * ClassRegistrar is then driven directly with wrong orders and names, and the imported module's
 * `__all__` is compared with class_order().
 */
#include <gtest/gtest.h>
#include <pybind11/pybind11.h>

#include <string>

#include "lib/class_registry.hpp"
#include "lib/registration.hpp"
#include "utils/internal_fault.hpp"

extern "C" PyObject* PyInit_corvane();

namespace py = pybind11;

namespace corvane {
namespace {

const PyModuleDef& module_definition() {
  // With multi-phase initialisation the entry point returns the definition itself.
  return *reinterpret_cast<const PyModuleDef*>(PyInit_corvane());
}

TEST(Module, DefinitionHasOnlyAnExecutionStepAnEmptyDocstringAndNoState) {
  const PyModuleDef& definition = module_definition();
  EXPECT_STREQ(definition.m_name, "corvane");
  EXPECT_STREQ(definition.m_doc, "");
  EXPECT_EQ(definition.m_size, 0);
  EXPECT_EQ(definition.m_methods, nullptr);
  ASSERT_NE(definition.m_slots, nullptr);
  EXPECT_EQ(definition.m_slots[0].slot, Py_mod_exec);
  // A zero slot ends the array, so the execution step is the sole entry.
  EXPECT_EQ(definition.m_slots[1].slot, 0);
}

TEST(Module, ExecutionStepRefusesAnythingButAModule) {
  const auto execute = reinterpret_cast<int (*)(PyObject*)>(module_definition().m_slots[0].value);
  const py::int_ not_a_module(5);
  // By the C API convention a failing step returns -1 and leaves a Python error set.
  EXPECT_EQ(execute(not_a_module.ptr()), -1);
  ASSERT_TRUE(PyErr_Occurred());
  py::error_already_set error;
  EXPECT_TRUE(error.matches(PyExc_TypeError));
  EXPECT_EQ(py::str(error.value()).cast<std::string>(), "'int' object cannot be converted to 'PyModule'");
}

TEST(Module, ExecutingAgainOnAFreshModuleRegistersTheSameObjectsInOrder) {
  const auto execute = reinterpret_cast<int (*)(PyObject*)>(module_definition().m_slots[0].value);
  const py::module_ first = py::module_::import("corvane");
  // PyModule_New hands over a new reference, so it is stolen, not borrowed. A second import would
  // return the cached module without running the step.
  auto fresh = py::reinterpret_steal<py::module_>(PyModule_New("corvane"));
  ASSERT_EQ(execute(fresh.ptr()), 0);
  EXPECT_TRUE(py::list(fresh.attr("__all__")).equal(first.attr("__all__")));
  for (const auto& name : py::list(first.attr("__all__"))) {
    EXPECT_TRUE(fresh.attr(name).is(first.attr(name))) << py::str(name).cast<std::string>();
  }
}

TEST(Module, ClassesMustComeInTheModuleOrder) {
  const struct {
    const char* name;
    const char* first;
    ClassBuilder first_build;
    const char* second;
    ClassBuilder second_build;
    const char* fault;
  } cases[] = {
      {"out of order", "Period", &register_period, "Date", &register_date,
       "class 'Date' is registered out of the module's class order"},
      {"twice", "Date", &register_date, "Date", &register_date,
       "class 'Date' is registered out of the module's class order"},
      {"misspelt", "Date", &register_date, "Dates", &register_date,
       "class 'Dates' is not in the module's class order"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto fresh = py::reinterpret_steal<py::module_>(PyModule_New("corvane"));
    ClassRegistrar classes(fresh);
    classes.add(c.first, c.first_build);
    try {
      classes.add(c.second, c.second_build);
      ADD_FAILURE() << "no fault raised";
    } catch (const InternalFault& fault) {
      EXPECT_STREQ(fault.what(), c.fault);
    }
    // The refused class must leave no trace in `__all__`, which still holds the first name alone.
    const py::list all(fresh.attr("__all__"));
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(py::str(all[0]).cast<std::string>(), c.first);
  }
}

TEST(Module, AllListsTheRegisteredClassesInTheModuleOrderThenTheException) {
  const py::list all(py::module_::import("corvane").attr("__all__"));
  ASSERT_GE(all.size(), 1u);
  EXPECT_EQ(py::str(all[all.size() - 1]).cast<std::string>(), "CorvaneError");
  // Walks both lists once, and position never moves back. Were `__all__` to list Period before
  // Date, the search for Date would start after Period, run to the end and fail the check.
  std::size_t position = 0;
  for (std::size_t i = 0; i + 1 < all.size(); ++i) {
    const std::string name = py::str(all[i]).cast<std::string>();
    while (position < class_order().size() && class_order()[position] != name) ++position;
    ASSERT_LT(position, class_order().size()) << name << " is not in the module order or comes too late";
    // Steps past the match, so a name listed twice would not be found again.
    ++position;
  }
}

}  // namespace
}  // namespace corvane
