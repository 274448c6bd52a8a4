#include "time/time_arguments.hpp"

#include <cstdio>
#include <limits>
#include <optional>

#include "conv/corvane_error.hpp"
#include "enums/enum_class.hpp"
#include "utils/cv_error.hpp"

namespace py = pybind11;

namespace corvane {

namespace {

// The integer value of an int or __index__ object, or nullopt (with no Python error left
// set) for any other kind. `overflow` tells a value that did not fit 64 bits.
std::optional<long long> index_value(py::handle value, bool& overflow) {
  overflow = false;
  if (!PyIndex_Check(value.ptr())) return std::nullopt;
  py::object number = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
  if (!number) throw py::error_already_set();
  int sign = 0;
  const long long result = PyLong_AsLongLongAndOverflow(number.ptr(), &sign);
  if (result == -1 && PyErr_Occurred()) throw py::error_already_set();
  if (sign != 0) {
    overflow = true;
    return std::nullopt;
  }
  return result;
}

template <class T>
std::optional<T> fitting(py::handle value) {
  bool overflow = false;
  const auto number = index_value(value, overflow);
  if (!number || *number < std::numeric_limits<T>::min() || *number > std::numeric_limits<T>::max()) {
    return std::nullopt;
  }
  return static_cast<T>(*number);
}

std::string zero_filled(std::int32_t year, std::uint32_t month, std::uint32_t day) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", year, month, day);
  return buffer;
}

}  // namespace

template <class T>
T int_argument(py::handle value, const char* argument) {
  bool overflow = false;
  const auto number = index_value(value, overflow);
  if (!number && !overflow) {
    throw py::type_error("argument '" + std::string(argument) + "' must be an integer, got " + type_name(value));
  }
  if (overflow || *number < std::numeric_limits<T>::min() || *number > std::numeric_limits<T>::max()) {
    PyErr_Format(PyExc_OverflowError, "argument '%s' is out of range for %s 32-bit integer", argument,
                 std::numeric_limits<T>::is_signed ? "a signed" : "an unsigned");
    throw py::error_already_set();
  }
  return static_cast<T>(*number);
}

template std::int32_t int_argument<std::int32_t>(py::handle, const char*);
template std::uint32_t int_argument<std::uint32_t>(py::handle, const char*);

Date date_from_fields(std::int32_t year, std::uint32_t month, std::uint32_t day) {
  return Date::parse(zero_filled(year, month, day), "%Y-%m-%d");
}

Date extract_date(py::handle value) {
  if (py::isinstance<Date>(value)) return value.cast<Date>();
  if (PyUnicode_Check(value.ptr())) return Date::parse(message_text(value), "%Y-%m-%d");
  const auto failure = [&] {
    return CorvaneError::new_err("invalid date: expected a Date, 'YYYY-MM-DD' string or datetime.date, got " +
                                 type_name(value));
  };
  // All three attributes are read before any is judged.
  py::object fields[3];
  const char* names[3] = {"year", "month", "day"};
  for (int i = 0; i < 3; ++i) {
    PyObject* field = PyObject_GetAttrString(value.ptr(), names[i]);
    if (field == nullptr) {
      if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw py::error_already_set();
      PyErr_Clear();
    }
    fields[i] = py::reinterpret_steal<py::object>(field);
  }
  if (!fields[0] || !fields[1] || !fields[2]) throw failure();
  const auto year = fitting<std::int32_t>(fields[0]);
  const auto month = fitting<std::uint32_t>(fields[1]);
  const auto day = fitting<std::uint32_t>(fields[2]);
  if (!year || !month || !day) throw failure();
  return date_from_fields(*year, *month, *day);
}

Period parse_period_text(py::handle str) {
  const std::string text = message_text(str);
  try {
    return Period::parse(text);
  } catch (const CvError& error) {
    throw CorvaneError::new_err("invalid period '" + text + "': " + error.text());
  }
}

Period extract_period(py::handle value) {
  if (py::isinstance<Period>(value)) return value.cast<Period>();
  if (PyUnicode_Check(value.ptr())) return parse_period_text(value);
  throw CorvaneError::new_err("invalid period: expected a Period or string like '5Y', got " + type_name(value));
}

}  // namespace corvane
