// Entry point of the corvane extension module. The entry point is written by hand rather
// than with pybind11's module macro because the module uses multi-phase initialisation:
// PyInit_corvane only hands over the definition, and the interpreter creates the module
// object and runs the execution step on it. That lets the module be executed again for a
// new module object (importlib re-execution) with the same classes and exception type.
#include <Python.h>

#include <pybind11/pybind11.h>

#include "conv/corvane_error.hpp"
#include "lib/class_registry.hpp"
#include "lib/error_translation.hpp"
#include "lib/module_classes.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

void register_classes(py::module_& module) {
  ClassRegistrar classes(module);
  for (const ModuleClass& module_class : kModuleClasses) classes.add(module_class.name, module_class.build);
}

// Registers the classes in their fixed order, then the exception class.
void module_body(py::module_& module) {
  register_classes(module);
  add_to_module(module, "CorvaneError", corvane_error_type());
}

int execute_module(PyObject* module) {
  if (module == nullptr) return -1;  // the interpreter's error is already set
  if (!PyModule_Check(module)) {
    PyErr_Format(PyExc_TypeError, "'%.200s' object cannot be converted to 'PyModule'", Py_TYPE(module)->tp_name);
    return -1;
  }
  try {
    py::detail::get_internals();
    install_error_translator();
    auto target = py::reinterpret_borrow<py::module_>(module);
    module_body(target);
    return 0;
  } catch (...) {
    set_python_error(std::current_exception());
    return -1;
  }
}

PyModuleDef_Slot module_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(&execute_module)},
    {0, nullptr},
};

PyModuleDef module_definition = {
    PyModuleDef_HEAD_INIT,
    "corvane",
    "",       // the module's __doc__ is the empty string
    0,        // no per-module state: everything the module holds is in its attributes
    nullptr,  // no module-level functions
    module_slots,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace
}  // namespace corvane

extern "C" __attribute__((visibility("default"))) PyObject* PyInit_corvane() {
  return PyModuleDef_Init(&corvane::module_definition);
}
