#include "conv/extract_dates.hpp"

#include <pybind11/pybind11.h>

#include <cstdio>
#include <optional>
#include <string>

#include "conv/corvane_error.hpp"
#include "conv/holders.hpp"
#include "conv/python_text.hpp"
#include "lib/argument_error.hpp"
#include "lib/error_notes.hpp"
#include "utils/cv_error.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

// Among several date arguments of one call, the message says which one was wrong and what it
// held; the core's own reason stays at its end.
Date parse_iso_date(std::string_view text, std::string_view argument) {
  try {
    return Date::parse(text, "%Y-%m-%d");
  } catch (const CvError& e) {
    std::string message = "invalid ";
    message.append(argument).append(" '").append(text).append("': ").append(e.text());
    throw CorvaneError::new_err(std::move(message));
  }
}

// The attribute as the interpreter's integer conversion reads it (an int or an object with
// __index__; not a float), within [low, high]; empty when missing or not convertible.
std::optional<long long> integer_attribute(py::handle obj, const char* name, long long low, long long high) {
  const auto value = py::reinterpret_steal<py::object>(PyObject_GetAttrString(obj.ptr(), name));
  if (!value) {
    PyErr_Clear();
    return std::nullopt;
  }
  const auto index = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
  if (!index) {
    PyErr_Clear();
    return std::nullopt;
  }
  int overflow = 0;
  const long long number = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
  if (number == -1 && PyErr_Occurred()) {
    PyErr_Clear();
    return std::nullopt;
  }
  if (overflow != 0 || number < low || number > high) return std::nullopt;
  return number;
}

}  // namespace

std::optional<Date> date_of_fields(std::int64_t year, std::int64_t month, std::int64_t day) {
  if (year > 9999 || !Date::is_valid(year, month, day)) return std::nullopt;
  return Date(static_cast<std::int32_t>(year), static_cast<std::uint32_t>(month), static_cast<std::uint32_t>(day));
}

std::optional<Date> date_of_object(py::handle obj) {
  if (const DateHolder* date = held<DateHolder>(obj)) return date->value;
  if (PyUnicode_Check(obj.ptr())) return std::nullopt;
  const auto year = integer_attribute(obj, "year", INT32_MIN, INT32_MAX);
  const auto month = integer_attribute(obj, "month", 0, UINT32_MAX);
  const auto day = integer_attribute(obj, "day", 0, UINT32_MAX);
  if (!year || !month || !day) return std::nullopt;
  return date_of_fields(*year, *month, *day);
}

Date extract_date(py::handle obj, std::string_view argument) {
  if (const DateHolder* date = held<DateHolder>(obj)) return date->value;
  if (PyUnicode_Check(obj.ptr())) return parse_iso_date(utf8_text(obj), argument);
  // All three are read before any is judged, so a missing attribute and a bad one fail alike.
  const auto year = integer_attribute(obj, "year", INT32_MIN, INT32_MAX);
  const auto month = integer_attribute(obj, "month", 0, UINT32_MAX);
  const auto day = integer_attribute(obj, "day", 0, UINT32_MAX);
  if (!year || !month || !day) {
    std::string message = "invalid ";
    message.append(argument).append(": expected a Date, 'YYYY-MM-DD' string or datetime.date, got ");
    throw CorvaneError::new_err(message + python_type_name(obj));
  }
  if (const std::optional<Date> date = date_of_fields(*year, *month, *day)) return *date;
  // An impossible date (30 February) reports as its text would.
  char text[48];
  std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld", *year, *month, *day);
  return parse_iso_date(text, argument);
}

Calendar extract_calendar(py::handle obj, std::string_view argument) {
  if (const CalendarHolder* calendar = held<CalendarHolder>(obj)) return calendar->value;
  if (!PyUnicode_Check(obj.ptr())) throw argument_error_in_words(argument, obj, "a Calendar object or a calendar name");
  return calendar_named(utf8_text(obj));
}

Calendar calendar_named(std::string_view name) {
  try {
    return Calendar::parse(name);
  } catch (const CvError&) {
    rethrow_noted([] {
      return "Calendar names are read exactly as written, capitals and blanks included: " +
             Calendar::accepted_names() + ".";
    });
  }
}

Period extract_period(py::handle obj) {
  if (const PeriodHolder* period = held<PeriodHolder>(obj)) return period->value;
  if (PyUnicode_Check(obj.ptr())) return parse_period_text(utf8_text(obj));
  throw CorvaneError::new_err("invalid period: expected a Period or string like '5Y', got " + python_type_name(obj));
}

}  // namespace corvane
