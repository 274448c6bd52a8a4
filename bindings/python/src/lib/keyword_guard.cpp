#include "lib/keyword_guard.hpp"

#include <pybind11/pybind11.h>

#include "lib/argument_mismatch.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

using Dispatcher = PyObject* (*)(PyObject*, PyObject*, PyObject*);

// pybind11's dispatcher, read off a function it made: every function it makes shares it.
// Making the probe calls into the interpreter, which may let another thread run, so no
// static's guard is held meanwhile: the interpreter lock orders the reads and writes, and
// two threads that both make a probe store the same value.
Dispatcher pybind11_dispatcher() {
  static constinit Dispatcher dispatcher = nullptr;
  if (dispatcher == nullptr) {
    const py::cpp_function probe([] {});
    dispatcher = reinterpret_cast<Dispatcher>(reinterpret_cast<void (*)()>(PyCFunction_GET_FUNCTION(probe.ptr())));
  }
  return dispatcher;
}

PyObject* checked_dispatch(PyObject* self, PyObject* args, PyObject* kwargs) {
  if (kwargs != nullptr) {
    Py_ssize_t position = 0;
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    while (PyDict_Next(kwargs, &position, &key, &value)) {
      if (PyUnicode_Check(key) && PyUnicode_AsUTF8AndSize(key, nullptr) == nullptr) {
        PyErr_Clear();
        PyErr_Format(PyExc_TypeError, "unexpected keyword argument %R", key);
        return nullptr;
      }
    }
  }
  PyObject* result = nullptr;
  {
    const FunctionCall call(self);  // the function an argument refused in its body is named after
    result = pybind11_dispatcher()(self, args, kwargs);
  }
  if (result == nullptr) name_mismatched_argument(self, args, kwargs);
  return result;
}

// The builtin function behind a class attribute, or null when there is none.
PyObject* underlying_function(PyObject* attribute) {
  if (PyInstanceMethod_Check(attribute)) return PyInstanceMethod_GET_FUNCTION(attribute);
  if (Py_IS_TYPE(attribute, &PyStaticMethod_Type) || Py_IS_TYPE(attribute, &PyClassMethod_Type)) {
    // Both keep the wrapped callable as __func__; a lookup runs no user code on these types.
    PyObject* function = PyObject_GetAttrString(attribute, "__func__");
    if (function == nullptr) {
      PyErr_Clear();
      return nullptr;
    }
    Py_DECREF(function);  // still held by the descriptor
    return function;
  }
  return attribute;
}

}  // namespace

void guard_keyword_names(py::handle type) {
  const Dispatcher dispatcher = pybind11_dispatcher();
  PyObject* dict = reinterpret_cast<PyTypeObject*>(type.ptr())->tp_dict;
  if (dict == nullptr) return;
  Py_ssize_t position = 0;
  PyObject* key = nullptr;
  PyObject* attribute = nullptr;
  while (PyDict_Next(dict, &position, &key, &attribute)) {
    PyObject* function = underlying_function(attribute);
    if (function == nullptr || !PyCFunction_Check(function)) continue;
    PyMethodDef* definition = reinterpret_cast<PyCFunctionObject*>(function)->m_ml;
    if (reinterpret_cast<Dispatcher>(reinterpret_cast<void (*)()>(definition->ml_meth)) == dispatcher) {
      definition->ml_meth = reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&checked_dispatch));
    }
  }
}

}  // namespace corvane
