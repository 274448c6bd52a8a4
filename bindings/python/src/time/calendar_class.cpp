// The Python class Calendar: a holder of one core calendar, answering business-day
// questions. Arguments are converted in a fixed order (flags, then the convention, then the
// dates and the period) so that the first bad argument is the one reported. A name that
// does not read keeps its error's text and gains a note listing the names that do
// (calendar_named, which a trade's calendar argument goes through too).
#include <pybind11/pybind11.h>

#include <string>
#include <vector>

#include "conv/extract_dates.hpp"
#include "conv/extract_enums.hpp"
#include "conv/holders.hpp"
#include "conv/python_text.hpp"
#include "lib/registration.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

constexpr const char* kCalendarDoc =
    "Calendar(name)\n--\n\n"
    "A business-day calendar.\n\n"
    "Named as \"TARGET\", \"UnitedStates(Sofr)\", \"UnitedKingdom(Settlement)\", \"Japan\", ... or\n"
    "\"JointCalendar(JoinHolidays,TARGET,UnitedKingdom(Settlement))\".";

BusinessDayConvention convention_or_following(py::handle convention) {
  if (convention.is_none()) return BusinessDayConvention::Following;
  return extract_business_day_convention(convention);
}

py::list date_list(const std::vector<Date>& dates) {
  py::list out(dates.size());
  for (std::size_t i = 0; i < dates.size(); ++i) out[i] = py::cast(DateHolder{dates[i]});
  return out;
}

// The first date of business_days_between, holiday_list and business_day_list is named `from`,
// which Python reserves: it is passed by position (or as "from" in a dict of keyword
// arguments). A signature naming it `from` does not parse, so help() and inspect showed
// "(...)"; theirs show it as `from_`, positional only, which is how it is passed.
void build_calendar_class(py::module_& scope) {
  py::options options;
  options.disable_function_signatures();
  py::class_<CalendarHolder> cls(scope, "Calendar", kCalendarDoc, py::is_final());
  cls.def(py::init([](const py::str& name) { return CalendarHolder{calendar_named(utf8_text(name))}; }), py::arg("name"));
  cls.def(
      "name", [](const CalendarHolder& c) { return c.value.name(); }, "name(self)\n--\n\nCalendar name.");
  cls.def(
      "is_business_day",
      [](const CalendarHolder& c, py::handle date) { return c.value.is_business_day(extract_date(date, "date")); },
      py::arg("date"), "is_business_day(self, date)\n--\n\nWhether the date is a business day.");
  cls.def(
      "is_holiday",
      [](const CalendarHolder& c, py::handle date) { return c.value.is_holiday(extract_date(date, "date")); },
      py::arg("date"), "is_holiday(self, date)\n--\n\nWhether the date is a holiday (including weekends).");
  cls.def(
      "adjust",
      [](const CalendarHolder& c, py::handle date, py::handle convention) {
        const BusinessDayConvention bdc = convention_or_following(convention);
        return DateHolder{c.value.adjust(extract_date(date, "date"), bdc)};
      },
      py::arg("date"), py::arg("convention") = py::none(),
      "adjust(self, date, convention=None)\n--\n\n"
      "Adjusts a date to a business day under the given convention\n(default `Following`).");
  cls.def(
      "advance",
      [](const CalendarHolder& c, py::handle date, py::handle period, py::handle convention, bool end_of_month) {
        const BusinessDayConvention bdc = convention_or_following(convention);
        const Date start = extract_date(date, "date");
        return DateHolder{c.value.advance(start, extract_period(period), bdc, end_of_month)};
      },
      py::arg("date"), py::arg("period"), py::arg("convention") = py::none(),
      py::arg("end_of_month").noconvert() = false,
      "advance(self, date, period, convention=None, end_of_month=False)\n--\n\n"
      "Advances a date by a period, adjusting for business days.");
  cls.def(
      "business_days_between",
      [](const CalendarHolder& c, py::handle from, py::handle to, bool include_first, bool include_last) {
        const Date start = extract_date(from, "from");
        return c.value.business_days_between(start, extract_date(to, "to"), include_first, include_last);
      },
      py::arg("from"), py::arg("to"), py::arg("include_first").noconvert() = true,
      py::arg("include_last").noconvert() = false,
      "business_days_between(self, from_, /, to, include_first=True, include_last=False)\n--\n\n"
      "Number of business days between two dates.");
  cls.def(
      "holiday_list",
      [](const CalendarHolder& c, py::handle from, py::handle to, bool include_weekends) {
        const Date start = extract_date(from, "from");
        return date_list(c.value.holiday_list(start, extract_date(to, "to"), include_weekends));
      },
      py::arg("from"), py::arg("to"), py::arg("include_weekends").noconvert() = false,
      "holiday_list(self, from_, /, to, include_weekends=False)\n--\n\nHolidays between two dates.");
  cls.def(
      "business_day_list",
      [](const CalendarHolder& c, py::handle from, py::handle to) {
        const Date start = extract_date(from, "from");
        return date_list(c.value.business_day_list(start, extract_date(to, "to")));
      },
      py::arg("from"), py::arg("to"), "business_day_list(self, from_, /, to)\n--\n\nBusiness days between two dates.");
  const auto text = [](const CalendarHolder& c) { return "Calendar('" + c.value.name() + "')"; };
  cls.def("__repr__", text);
  cls.def("__str__", text);
}
}  // namespace

void register_calendar(py::module_& scope) { build_calendar_class(scope); }

}  // namespace corvane
