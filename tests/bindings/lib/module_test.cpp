#include <gtest/gtest.h>
#include <pybind11/pybind11.h>

#include <string>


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
  EXPECT_EQ(definition.m_slots[1].slot, 0);
}

TEST(Module, ExecutionStepRefusesAnythingButAModule) {
  const auto execute = reinterpret_cast<int (*)(PyObject*)>(module_definition().m_slots[0].value);
  const py::int_ not_a_module(5);
  EXPECT_EQ(execute(not_a_module.ptr()), -1);
  ASSERT_TRUE(PyErr_Occurred());
  py::error_already_set error;
  EXPECT_TRUE(error.matches(PyExc_TypeError));
  EXPECT_EQ(py::str(error.value()).cast<std::string>(), "'int' object cannot be converted to 'PyModule'");
}

TEST(Module, ExecutingAgainOnAFreshModuleRegistersTheSameObjectsInOrder) {
  const auto execute = reinterpret_cast<int (*)(PyObject*)>(module_definition().m_slots[0].value);
  const py::module_ first = py::module_::import("corvane");
  auto fresh = py::reinterpret_steal<py::module_>(PyModule_New("corvane"));
  ASSERT_EQ(execute(fresh.ptr()), 0);
  EXPECT_TRUE(py::list(fresh.attr("__all__")).equal(first.attr("__all__")));
  for (const auto& name : py::list(first.attr("__all__"))) {
    EXPECT_TRUE(fresh.attr(name).is(first.attr(name))) << py::str(name).cast<std::string>();
  }
}

}  // namespace
}  // namespace corvane
