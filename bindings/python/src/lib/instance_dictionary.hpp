// How the collector sees the instance dictionary of a subclassable class. pybind11's own
// traversal reads the dictionary through the generic dictionary pointer, which on a Python
// subclass makes the interpreter build the dictionary anew in the middle of a collection
// after the subclass's own traversal has visited it: a subclass object that refers to
// itself (`self.me = self`) is then never freed. Here the dictionary is visited only when
// the object is of the native class itself; a subclass's traversal covers its own.
//
//   py::class_<PricerHolder> cls(scope, "Pricer", doc, py::dynamic_attr(),
//                                py::custom_type_setup(&collect_native_dictionary_only));
#pragma once

#include <Python.h>

namespace corvane {

// The collection slots of a class whose value holds no Python references.
void collect_native_dictionary_only(PyHeapTypeObject* heap_type);

// For a class whose value holds Python references too, and so brings its own slots: its
// instance dictionary, visited or cleared only when `self` is of the native class whose
// traversal is `own` (not of a Python subclass).
int visit_native_dictionary(PyObject* self, traverseproc own, visitproc visit, void* arg);
void clear_native_dictionary(PyObject* self, traverseproc own);

}  // namespace corvane
