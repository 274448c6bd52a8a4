// Entry point of the corvane extension module (multi-phase initialisation).
#include <Python.h>

namespace {

int corvane_exec(PyObject* module) {
  if (module == nullptr) return -1;
  return 0;
}

PyModuleDef_Slot corvane_slots[] = {{Py_mod_exec, reinterpret_cast<void*>(&corvane_exec)}, {0, nullptr}};

PyModuleDef corvane_module = {PyModuleDef_HEAD_INIT, "corvane", "", 0, nullptr, corvane_slots,
                              nullptr, nullptr, nullptr};

}  // namespace

extern "C" __attribute__((visibility("default"))) PyObject* PyInit_corvane() {
  return PyModuleDef_Init(&corvane_module);
}
