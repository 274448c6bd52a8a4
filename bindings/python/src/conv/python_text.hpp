// Small readers of Python objects shared by the conversions: the type name quoted at the
// end of conversion messages, the UTF-8 text of a str, a module's attribute kept for good,
// and the text of a raised exception.
//
//   throw CorvaneError::new_err("invalid date: ..., got " + python_type_name(obj));
#pragma once

#include <pybind11/pytypes.h>

#include <atomic>
#include <string>

namespace corvane {

// `type(obj).__name__`: "int", "NoneType", "date" (not the module-qualified name). Read from
// the type itself, so a metaclass cannot run code here.
std::string python_type_name(pybind11::handle obj);

// A class's name as messages call it: its tp_name after the last dot, "Swap" of
// "corvane.Swap", a subclass's own name for a subclass.
std::string short_class_name(PyTypeObject* type);

// The UTF-8 text of a str. A lone surrogate has no UTF-8 form; it is written as a
// backslash escape ("\ud800"), so such text fails every parser and can still be quoted.
// Every text argument of the module is read this way (see TextArgument for typed ones).
std::string utf8_text(pybind11::handle str);

// `module.name` (a type, a function), imported on first use and kept for the life of the
// process: released after the interpreter ends, it would crash.
//
//   constinit KeptAttribute date_type("datetime", "date");  // at namespace scope, or a constinit static
//   PyObject_IsInstance(obj.ptr(), date_type.get());
//
// Not a function-local static initialised by the import: its guard would be held while the
// import hands the interpreter lock to another thread, and a thread that then reached the
// same static would wait on the guard holding the lock, so neither could ever go on. Here
// the lock is the only guard: two threads may both import, and the second reference is
// dropped. `constinit` keeps it so: the compiler refuses any initialisation that needs a
// guard.
class KeptAttribute {
 public:
  constexpr KeptAttribute(const char* module, const char* name) : module_(module), name_(name) {}
  KeptAttribute(const KeptAttribute&) = delete;
  KeptAttribute& operator=(const KeptAttribute&) = delete;

  // A borrowed reference; throws pybind11::error_already_set when the import fails (and is
  // tried again at the next call). Call with the interpreter lock held.
  PyObject* get();

 private:
  const char* module_;
  const char* name_;
  std::atomic<PyObject*> value_{nullptr};
};

// Whether `obj` is a truth value, Python's or numpy's (numpy.bool_, known by its type's name so
// that numpy need not be imported): neither is a count, and only Python's is a flag.
bool is_truth_value(pybind11::handle obj);

// "TypeName: text" of a raised Python exception, as the conversions quote it; an exception
// whose str() fails is quoted by its type name alone.
std::string python_error_text(const pybind11::error_already_set& error);

}  // namespace corvane
