/*
 * Gives a type garbage collector slots that visit and clear the instance dictionary, each passing
 * the type's own traversal down to mark the native class.
 */
#include "lib/instance_dictionary.hpp"

namespace corvane {
namespace {

int traverse_dictionary_only(PyObject* self, visitproc visit, void* arg) {
  if (const int failed = visit_native_dictionary(self, &traverse_dictionary_only, visit, arg)) return failed;
  Py_VISIT(Py_TYPE(self));  // a heap type is referred to by its instances
  return 0;
}

int clear_dictionary_only(PyObject* self) {
  clear_native_dictionary(self, &traverse_dictionary_only);
  return 0;
}

}  // namespace

int visit_native_dictionary(PyObject* self, traverseproc own, visitproc visit, void* arg) {
  // A Python subclass carries the interpreter's traversal in this slot, so the comparison fails
  // for it. The class needs py::dynamic_attr(), as the dictionary pointer is dereferenced
  // directly.
  if (Py_TYPE(self)->tp_traverse == own) Py_VISIT(*_PyObject_GetDictPtr(self));
  return 0;
}

void clear_native_dictionary(PyObject* self, traverseproc own) {
  // Py_CLEAR nulls the slot before releasing the dictionary, so finalizers run by the release
  // never see it half destroyed.
  if (Py_TYPE(self)->tp_traverse == own) Py_CLEAR(*_PyObject_GetDictPtr(self));
}

void collect_native_dictionary_only(PyHeapTypeObject* heap_type) {
  PyTypeObject* type = &heap_type->ht_type;
  type->tp_flags |= Py_TPFLAGS_HAVE_GC;
  type->tp_traverse = &traverse_dictionary_only;
  type->tp_clear = &clear_dictionary_only;
}

}  // namespace corvane
