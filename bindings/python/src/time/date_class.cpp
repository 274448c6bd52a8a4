// The Python class Date: the core Date bound directly, so every binding that returns a
// core Date hands back a new Python Date, and extract_date recognises it by its C++ type.
#include <pybind11/pybind11.h>

#include <limits>
#include <string>

#include "conv/corvane_error.hpp"
#include "enums/enum_specs.hpp"
#include "lib/class_registry.hpp"
#include "time/time_arguments.hpp"
#include "utils/cv_error.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

constexpr const char* kDateDoc =
    "Date(year, month, day)\n--\n\n"
    "A calendar date.\n\n"
    "Wherever the bindings expect a date, a `Date`, an ISO 'YYYY-MM-DD' string or a\n"
    "`datetime.date` may be passed.";

// A count of days given as a Python int: 64-bit when it fits, otherwise the move is out of
// range whatever the date, and the error says so with the signed move asked for.
std::int64_t day_count(Date date, py::handle value, bool subtracted) {
  int overflow = 0;
  py::object number = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
  if (!number) throw py::error_already_set();
  const long long days = PyLong_AsLongLongAndOverflow(number.ptr(), &overflow);
  if (days == -1 && PyErr_Occurred()) throw py::error_already_set();
  // The negation of the most negative count does not fit 64 bits either.
  if (overflow != 0 || (subtracted && days == std::numeric_limits<long long>::min())) {
    py::object move = subtracted ? py::reinterpret_steal<py::object>(PyNumber_Negative(number.ptr())) : number;
    if (!move) throw py::error_already_set();
    throw CvError::invalid_value("Date out of range: advancing " + date.to_string() + " by " +
                                 py::str(move).cast<std::string>() + "D");
  }
  return days;
}

template <class Compare>
py::object compare_dates(const Date& self, py::handle other, Compare compare) {
  if (!py::isinstance<Date>(other)) return py::reinterpret_borrow<py::object>(Py_NotImplemented);
  return py::bool_(compare(self, other.cast<const Date&>()));
}

void build_date_class(py::module_& scope) {
  py::options options;
  options.disable_function_signatures();
  py::class_<Date> cls(scope, "Date", kDateDoc, py::is_final());
  cls.def(py::init([](py::handle year, py::handle month, py::handle day) {
            const auto y = int_argument<std::int32_t>(year, "year");
            const auto m = int_argument<std::uint32_t>(month, "month");
            const auto d = int_argument<std::uint32_t>(day, "day");
            try {
              return date_from_fields(y, m, d);
            } catch (const CvError&) {
              throw CorvaneError::new_err("invalid date: " + std::to_string(y) + "-" + std::to_string(m) + "-" +
                                          std::to_string(d));
            }
          }),
          py::arg("year"), py::arg("month"), py::arg("day"));
  cls.def_static(
      "parse",
      [](py::str s, py::str fmt) { return Date::parse(message_text(s), message_text(fmt)); },
      py::arg("s"), py::arg("fmt") = "%Y-%m-%d",
      "parse(s, fmt='%Y-%m-%d')\n--\n\nParses a date from `s` with the strftime-style format `fmt`;\n"
      "the whole text must match.");
  cls.def_property_readonly("year", &Date::year);
  cls.def_property_readonly("month", &Date::month);
  cls.def_property_readonly("day", &Date::day);
  cls.def(
      "weekday", [](const Date& d) { return std::string(name(d.weekday())); },
      "weekday($self)\n--\n\nDay of the week, e.g. \"Monday\".");
  cls.def("days_in_month", &Date::days_in_month, "days_in_month($self)\n--\n\nNumber of days in this date's month.");
  cls.def("day_of_year", &Date::day_of_year, "day_of_year($self)\n--\n\nDay of the year (1-based).");
  cls.def("is_leap_year", &Date::is_leap_year, "is_leap_year($self)\n--\n\nWhether the date falls in a leap year.");
  cls.def("end_of_month", &Date::end_of_month, "end_of_month($self)\n--\n\nLast day of this date's month.");
  cls.def(
      "advance",
      [](const Date& d, py::handle n, py::handle units) {
        const auto count = int_argument<std::int32_t>(n, "n");
        return d.advance(count, EnumClass<TimeUnitSpec>::extract_core(units));
      },
      py::arg("n"), py::arg("units"),
      "advance($self, n, units)\n--\n\nAdvances the date by `n` units (`TimeUnit` or string).");
  cls.def(
      "add_period", [](const Date& d, py::handle period) { return d + extract_period(period); }, py::arg("period"),
      "add_period($self, period)\n--\n\nAdds a `Period` (or a period string such as \"3M\").");
  cls.def(
      "to_str", [](const Date& d, py::str fmt) { return d.to_str(message_text(fmt)); }, py::arg("fmt") = "%Y-%m-%d",
      "to_str($self, fmt='%Y-%m-%d')\n--\n\nFormats the date with the strftime-style format `fmt`.");
  cls.def(
      "to_datetime",
      [](const Date& d) { return py::module_::import("datetime").attr("date")(d.year(), d.month(), d.day()); },
      "to_datetime($self)\n--\n\nConverts to a Python `datetime.date`.");
  cls.def("__str__", &Date::to_string);
  cls.def("__repr__", [](const Date& d) { return "Date('" + d.to_string() + "')"; });
  cls.def("__eq__", [](const Date& a, py::handle b) { return compare_dates(a, b, std::equal_to<>()); });
  cls.def("__ne__", [](const Date& a, py::handle b) { return compare_dates(a, b, std::not_equal_to<>()); });
  cls.def("__lt__", [](const Date& a, py::handle b) { return compare_dates(a, b, std::less<>()); });
  cls.def("__le__", [](const Date& a, py::handle b) { return compare_dates(a, b, std::less_equal<>()); });
  cls.def("__gt__", [](const Date& a, py::handle b) { return compare_dates(a, b, std::greater<>()); });
  cls.def("__ge__", [](const Date& a, py::handle b) { return compare_dates(a, b, std::greater_equal<>()); });
  cls.def("__hash__", [](const Date& d) {
    FixedHasher hasher;
    hasher.add_u32(static_cast<std::uint32_t>(d.days_since_epoch()));
    return hasher.python_hash();
  });
  cls.def("__add__", [](const Date& d, py::handle x) {
    if (PyIndex_Check(x.ptr())) return d + day_count(d, x, false);
    return d + extract_period(x);
  });
  cls.def("__sub__", [](const Date& d, py::handle x) -> py::object {
    if (py::isinstance<Date>(x)) return py::int_(d - x.cast<const Date&>());
    if (PyIndex_Check(x.ptr())) {
      const std::int64_t days = day_count(d, x, true);
      return py::cast(d - days);
    }
    return py::cast(d - extract_period(x));
  });
}

const ClassRegistration date_registration{"Date", &build_date_class};

}  // namespace
}  // namespace corvane
