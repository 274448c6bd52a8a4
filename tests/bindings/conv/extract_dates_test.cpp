#include "conv/extract_dates.hpp"

#include <gtest/gtest.h>
#include <pybind11/pybind11.h>

#include <functional>
#include <string>

#include "conv/holders.hpp"
#include "embedded_python.hpp"
#include "utils/cv_error.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

using testing::corvane_error_text;
using testing::py_eval;

std::string core_date_error(std::string_view text) {
  return testing::core_error_text([&] { (void)Date::parse(text, "%Y-%m-%d"); });
}

std::string core_period_error(std::string_view text) {
  return testing::core_error_text([&] { (void)Period::parse(text); });
}

// The message of the CorvaneError that `body` raises once it crosses into Python: a core
// parser's error reaches Python through the module's translator, not as a CorvaneError in C++.
std::string python_error_text(const std::function<void()>& body) {
  const auto raised = testing::raised_by(body);
  if (!raised) return "<nothing raised>";
  if (raised->type != "corvane.CorvaneError") return "<" + raised->type + ": " + raised->message + ">";
  return raised->message;
}

// The stand-in Date, Period and Calendar classes of the embedded module bind the holders
// the real classes bind.
py::object module_class(const char* name) { return py::module_::import("corvane").attr(name); }

TEST(ExtractDate, AcceptsItsThreeFormsInOrder) {
  const struct {
    const char* python;
    Date expected;
  } cases[] = {
      {"'2024-02-29'", Date(2024, 2, 29)},
      {"datetime.date(2024, 2, 29)", Date(2024, 2, 29)},
      {"datetime.datetime(2024, 1, 5, 17, 30)", Date(2024, 1, 5)},
      {"types.SimpleNamespace(year=987, month=3, day=5)", Date(987, 3, 5)},
      {"types.SimpleNamespace(year=True, month=1, day=2)", Date(1, 1, 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.python);
    EXPECT_EQ(extract_date(py_eval(c.python), "start_date"), c.expected);
  }
  EXPECT_EQ(extract_date(module_class("Date")(2031, 12, 31), "start_date"), Date(2031, 12, 31));
}

TEST(ExtractDate, ReportsWhatItExpectedOrTheParsersError) {
  // Named by the argument, as the text form is: among a trade's dates, the one at fault.
  const std::string expected_kinds = "invalid maturity_date: expected a Date, 'YYYY-MM-DD' string or datetime.date, got ";
  const struct {
    const char* python;
    std::string message;
  } cases[] = {
      {"5", expected_kinds + "int"},
      {"None", expected_kinds + "NoneType"},
      {"[2024, 1, 1]", expected_kinds + "list"},
      {"types.SimpleNamespace(year=2024, month=-1, day=1)", expected_kinds + "SimpleNamespace"},
      {"types.SimpleNamespace(year=2024.0, month=1, day=1)", expected_kinds + "SimpleNamespace"},
      {"types.SimpleNamespace(year=2**40, month=1, day=1)", expected_kinds + "SimpleNamespace"},
      {"types.SimpleNamespace(month=1, day=1)", expected_kinds + "SimpleNamespace"},
      // A str never falls through to the attribute form; impossible numbers fail as text,
      // named by the argument and the text the numbers make.
      {"'2024-02-30'", "invalid maturity_date '2024-02-30': " + core_date_error("2024-02-30")},
      {"''", "invalid maturity_date '': " + core_date_error("")},
      {"types.SimpleNamespace(year=2023, month=2, day=29)",
       "invalid maturity_date '2023-02-29': " + core_date_error("2023-02-29")},
      {"types.SimpleNamespace(year=2024, month=13, day=1)",
       "invalid maturity_date '2024-13-01': " + core_date_error("2024-13-01")},
      {"'2024-01-0\\ud800'", "invalid maturity_date '2024-01-0\\ud800': " + core_date_error("2024-01-0\\ud800")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.python);
    const py::object value = py_eval(c.python);
    EXPECT_EQ(corvane_error_text([&] { (void)extract_date(value, "maturity_date"); }), c.message);
  }
}

TEST(ExtractPeriod, AcceptsPeriodObjectsAndText) {
  EXPECT_EQ(extract_period(py::str("5Y")), Period(5, TimeUnit::Years));
  EXPECT_EQ(extract_period(py::str("1Y6M")), Period(18, TimeUnit::Months));
  EXPECT_EQ(extract_period(module_class("Period")("3W")), Period(3, TimeUnit::Weeks));
}

TEST(ExtractPeriod, NamesTheTextAndTheParsersMessageOrTheTypeGiven) {
  EXPECT_EQ(corvane_error_text([] { (void)extract_period(py::str("5X")); }), "invalid period '5X': " + core_period_error("5X"));
  EXPECT_EQ(corvane_error_text([] { (void)extract_period(py::str("-1M")); }), "invalid period '-1M': " + core_period_error("-1M"));
  EXPECT_EQ(corvane_error_text([] { (void)extract_period(py::int_(5)); }),
            "invalid period: expected a Period or string like '5Y', got int");
  EXPECT_EQ(corvane_error_text([] { (void)extract_period(py_eval("datetime.timedelta(days=7)")); }),
            "invalid period: expected a Period or string like '5Y', got timedelta");
}

TEST(ExtractCalendar, TakesACalendarObjectWithItsOwnHolidaysOrAName) {
  const Date extra_holiday(2024, 7, 10);  // a Wednesday, a business day in TARGET
  const Calendar from_object = extract_calendar(module_class("Calendar")("TARGET", 2024, 7, 10), "calendar");
  EXPECT_FALSE(from_object.is_business_day(extra_holiday));
  EXPECT_TRUE(extract_calendar(py::str("TARGET"), "calendar").is_business_day(extra_holiday));
  const Calendar joint = extract_calendar(py::str("JointCalendar(JoinHolidays,TARGET,UnitedKingdom(Settlement))"),
                                           "calendar");
  EXPECT_FALSE(joint.is_business_day(Date(2024, 8, 26)));  // UK summer bank holiday
}

TEST(ExtractCalendar, AnUnknownNameIsTheParsersErrorAndAnotherKindATypeError) {
  for (const char* text : {"Narnia", "target", "JointCalendar(JoinHolidays,TARGET)"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(python_error_text([&] { (void)extract_calendar(py::str(text), "calendar"); }),
              testing::core_error_text([&] { (void)Calendar::parse(text); }));
  }
  // Read outside any call of the module, so no function is named before the argument.
  const auto raised = testing::raised_by([] { (void)extract_calendar(py::int_(5), "calendar"); });
  ASSERT_TRUE(raised);
  EXPECT_EQ(raised->type, "builtins.TypeError");
  EXPECT_EQ(raised->message, "argument 'calendar' must be a Calendar object or a calendar name, not int");
}

}  // namespace
}  // namespace corvane
