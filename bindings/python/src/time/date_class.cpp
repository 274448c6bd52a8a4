// The Python class Date: a frozen holder of one core Date.
#include <pybind11/pybind11.h>

#include <limits>
#include <string>

#include "conv/corvane_error.hpp"
#include "conv/extract_dates.hpp"
#include "conv/extract_enums.hpp"
#include "conv/holders.hpp"
#include "conv/python_text.hpp"
#include "enums/enum_class.hpp"
#include "lib/registration.hpp"
#include "time/time_arguments.hpp"
#include "utils/cv_error.hpp"
#include "utils/sip_hash.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

// Binds the Python class Date to DateHolder, which wraps one core Date. No method bound here
// changes its holder: those that move a date return a new one, so a date's hash stays valid while
// it is a dict key. Arguments go through converters before the core is called, and the + and -
// operators choose their meaning from the kind of the right operand. Plain day counts pass through
// day_count, and the six comparisons share compare_dates.
constexpr const char* kDateDoc =
    "Date(year, month, day)\n--\n\n"
    "A calendar date.\n\n"
    "Wherever the bindings expect a date, a `Date`, an ISO 'YYYY-MM-DD' string or a\n"
    "`datetime.date` may be passed.";

// A count of days given as a Python int: 64-bit when it fits, otherwise the move is out of
// range whatever the date, and the error says so with the signed move asked for.
std::int64_t day_count(Date date, py::handle value, bool subtracted) {
  // PyNumber_Index accepts an int or an object with __index__ and raises TypeError for a float, so
  // 1.5 days is refused, not rounded. It returns a new reference, hence the steal.
  int overflow = 0;
  py::object number = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
  if (!number) throw py::error_already_set();
  const long long days = PyLong_AsLongLongAndOverflow(number.ptr(), &overflow);
  // -1 is both a real count and the error signal, so only a pending Python exception makes it a
  // failure. A number too large for 64 bits also gives -1 but sets overflow and no exception, and
  // falls through to the range test.
  if (days == -1 && PyErr_Occurred()) throw py::error_already_set();
  // The negation of the most negative count does not fit 64 bits either.
  if (overflow != 0 || (subtracted && days == std::numeric_limits<long long>::min())) {
    // The move is negated as a Python int because it may not fit any C++ integer. Subtracting
    // -9223372036854775808, for example, is reported as advancing by 9223372036854775808D.
    py::object move = subtracted ? py::reinterpret_steal<py::object>(PyNumber_Negative(number.ptr())) : number;
    if (!move) throw py::error_already_set();
    throw CvError::invalid_value("Date out of range: advancing " + date.to_string() + " by " +
                                 utf8_text(py::str(move)) + "D");
  }
  // The count comes back with the sign the caller gave, even when subtracted is true. __sub__
  // applies the minus itself, so negating here would move the date the wrong way.
  return days;
}

// Another type gets NotImplemented instead of an exception, which lets Python try the other
// operand. If that declines too, == gives False, != gives True and the orderings raise TypeError.
// Strings are not converted here, so a Date never equals its own ISO text through this function.
template <class Compare>
py::object compare_dates(const DateHolder& self, py::handle other, Compare compare) {
  const DateHolder* date = held<DateHolder>(other);
  if (date == nullptr) return py::reinterpret_borrow<py::object>(Py_NotImplemented);
  return py::bool_(compare(self.value, date->value));
}

void build_date_class(py::module_& scope) {
  py::options options;
  options.disable_function_signatures();
  py::class_<DateHolder> cls(scope, "Date", kDateDoc, py::is_final());
  cls.def(py::init([](py::handle year, py::handle month, py::handle day) {
            const auto y = int_argument<std::int32_t>(year, "year");
            const auto m = int_argument<std::uint32_t>(month, "month");
            const auto d = int_argument<std::uint32_t>(day, "day");
            // The constructor accepts exactly the days a date text may name.
            const std::optional<Date> date = date_of_fields(y, m, d);
            // The fields are printed without padding, so year 2023, month 2, day 30 is refused as
            // "invalid date: 2023-2-30".
            if (!date) {
              throw CorvaneError::new_err("invalid date: " + std::to_string(y) + "-" + std::to_string(m) + "-" +
                                          std::to_string(d));
            }
            return DateHolder{*date};
          }),
          py::arg("year"), py::arg("month"), py::arg("day"));
  cls.def_static(
      "parse",
      [](py::str s, py::str fmt) { return DateHolder{Date::parse(utf8_text(s), utf8_text(fmt))}; },
      py::arg("s"), py::arg("fmt") = "%Y-%m-%d",
      "parse(s, fmt='%Y-%m-%d')\n--\n\nParses a date from `s` with the strftime-style format `fmt`;\n"
      "the whole text must match.");
  cls.def_property_readonly("year", [](const DateHolder& d) { return d.value.year(); });
  cls.def_property_readonly("month", [](const DateHolder& d) { return d.value.month(); });
  cls.def_property_readonly("day", [](const DateHolder& d) { return d.value.day(); });
  cls.def(
      "weekday", [](const DateHolder& d) { return std::string(name(d.value.weekday())); },
      "weekday(self)\n--\n\nDay of the week, e.g. \"Monday\".");
  cls.def(
      "days_in_month", [](const DateHolder& d) { return d.value.days_in_month(); },
      "days_in_month(self)\n--\n\nNumber of days in this date's month.");
  cls.def(
      "day_of_year", [](const DateHolder& d) { return d.value.day_of_year(); },
      "day_of_year(self)\n--\n\nDay of the year (1-based).");
  cls.def(
      "is_leap_year", [](const DateHolder& d) { return d.value.is_leap_year(); },
      "is_leap_year(self)\n--\n\nWhether the date falls in a leap year.");
  cls.def(
      "end_of_month", [](const DateHolder& d) { return DateHolder{d.value.end_of_month()}; },
      "end_of_month(self)\n--\n\nLast day of this date's month.");
  cls.def(
      "advance",
      [](const DateHolder& d, py::handle n, py::handle units) {
        // The count is converted before the unit, so a bad n is the error reported when both are
        // wrong. It is held to 32 bits here, while the + operator takes a 64-bit count of days.
        const auto count = int_argument<std::int32_t>(n, "n");
        return DateHolder{d.value.advance(count, extract_time_unit(units))};
      },
      py::arg("n"), py::arg("units"),
      "advance(self, n, units)\n--\n\nAdvances the date by `n` units (`TimeUnit` or string).");
  cls.def(
      "add_period", [](const DateHolder& d, py::handle period) { return DateHolder{d.value + extract_period(period)}; },
      py::arg("period"),
      "add_period(self, period)\n--\n\nAdds a `Period` (or a period string such as \"3M\").");
  cls.def(
      "to_str", [](const DateHolder& d, py::str fmt) { return d.value.to_str(utf8_text(fmt)); },
      py::arg("fmt") = "%Y-%m-%d",
      "to_str(self, fmt='%Y-%m-%d')\n--\n\nFormats the date with the strftime-style format `fmt`.");
  cls.def(
      "to_datetime",
      [](const DateHolder& h) {
        const Date& d = h.value;
        // datetime.date holds only years 1 to 9999, and Python's own ValueError comes out of this
        // call for a year beyond them.
        return py::module_::import("datetime").attr("date")(d.year(), d.month(), d.day());
      },
      "to_datetime(self)\n--\n\nConverts to a Python `datetime.date`.");
  cls.def("__str__", [](const DateHolder& d) { return d.value.to_string(); });
  cls.def("__repr__", [](const DateHolder& d) { return "Date('" + d.value.to_string() + "')"; });
  cls.def("__eq__", [](const DateHolder& a, py::handle b) { return compare_dates(a, b, std::equal_to<>()); });
  cls.def("__ne__", [](const DateHolder& a, py::handle b) { return compare_dates(a, b, std::not_equal_to<>()); });
  cls.def("__lt__", [](const DateHolder& a, py::handle b) { return compare_dates(a, b, std::less<>()); });
  cls.def("__le__", [](const DateHolder& a, py::handle b) { return compare_dates(a, b, std::less_equal<>()); });
  cls.def("__gt__", [](const DateHolder& a, py::handle b) { return compare_dates(a, b, std::greater<>()); });
  cls.def("__ge__", [](const DateHolder& a, py::handle b) { return compare_dates(a, b, std::greater_equal<>()); });
  // pybind11 sets __hash__ to None when __eq__ is bound on a class without one, so this definition
  // is what makes dates usable as dict keys. It reads only the day count, so equal dates hash
  // alike.
  cls.def("__hash__", [](const DateHolder& d) {
    // Four little-endian bytes of the day count since 1970-01-01.
    const auto days = static_cast<std::uint32_t>(d.value.days_since_epoch());
    // Shifting out each byte gives the same input on machines of either byte order. 2024-01-01 is
    // day 19723, or 0x4D0B, and is written as 0B 4D 00 00. A day before 1970 wraps to its unsigned
    // form first, so day -1 becomes four FF bytes.
    const char bytes[4] = {static_cast<char>(days & 0xff), static_cast<char>((days >> 8) & 0xff),
                           static_cast<char>((days >> 16) & 0xff), static_cast<char>((days >> 24) & 0xff)};
    SipHasher13 hasher;
    hasher.write(std::string_view(bytes, 4));
    return python_hash(hasher.finish());
  });
  cls.def("__add__", [](const DateHolder& h, py::handle x) {
    const Date& d = h.value;
    // Anything usable as an index counts as days, and all else must read as a period: adding 3
    // moves three days, adding "3M" three months. No __radd__ is bound, so the date has to stand
    // on the left.
    if (PyIndex_Check(x.ptr())) return DateHolder{d + day_count(d, x, false)};
    return DateHolder{d + extract_period(x)};
  });
  cls.def("__sub__", [](const DateHolder& h, py::handle x) -> py::object {
    const Date& d = h.value;
    // A Date on the right gives a plain int of days, while the other two cases give a new Date,
    // which is why the lambda returns py::object. 2024-03-01 minus 2024-02-28 is 2, because of the
    // leap day. An ISO string is not taken as a date here: it goes to extract_period like other
    // text.
    if (const DateHolder* other = held<DateHolder>(x)) return py::int_(d - other->value);
    if (PyIndex_Check(x.ptr())) return py::cast(DateHolder{d - day_count(d, x, true)});
    return py::cast(DateHolder{d - extract_period(x)});
  });
}
}  // namespace

void register_date(py::module_& scope) { build_date_class(scope); }

}  // namespace corvane
