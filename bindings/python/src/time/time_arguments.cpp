/*
 * Converts a Python argument to a 32-bit integer through the __index__ protocol and raises a
 * Python exception when that fails. The template body can stay here because the two instantiations
 * at the end are the ones the header declares extern.
 */
#include "time/time_arguments.hpp"

#include <pybind11/pybind11.h>

#include <limits>

#include "lib/argument_error.hpp"

namespace py = pybind11;

namespace corvane {

template <class T>
T int_argument(py::handle value, const char* argument) {
  if (!PyIndex_Check(value.ptr())) throw argument_error(argument, value, "int");
  // PyNumber_Index returns a new reference, so the object takes it over without another increment;
  // null means the value's own __index__ raised.
  py::object number = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
  if (!number) throw py::error_already_set();
  int overflow = 0;
  const long long n = PyLong_AsLongLongAndOverflow(number.ptr(), &overflow);
  // -1 is both a valid value and the failure return, so a pending Python error tells them apart.
  // On overflow n is also -1 but no error is set, and the next test catches that case.
  if (n == -1 && PyErr_Occurred()) throw py::error_already_set();
  if (overflow != 0 || n < std::numeric_limits<T>::min() || n > std::numeric_limits<T>::max()) {
    PyErr_Format(PyExc_OverflowError, "argument '%s' is out of range for %s 32-bit integer", argument,
                 std::numeric_limits<T>::is_signed ? "a signed" : "an unsigned");
    throw py::error_already_set();
  }
  return static_cast<T>(n);
}

template std::int32_t int_argument<std::int32_t>(py::handle, const char*);
template std::uint32_t int_argument<std::uint32_t>(py::handle, const char*);

}  // namespace corvane
