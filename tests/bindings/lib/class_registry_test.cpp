#include "lib/class_registry.hpp"

#include <gtest/gtest.h>
#include <pybind11/pybind11.h>

#include <functional>
#include <string>

#include "conv/holders.hpp"
#include "embedded_python.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

// The stand-in Date of the embedded module is registered like every class: a constructor in
// __init__, so `Date.__new__(Date)` alone makes an object without its value.
py::object date_class() { return py::module_::import("corvane").attr("Date"); }

constexpr const char* kRefused = "'Date' object is not initialized: it was made by __new__ without its constructor";

std::string type_error_of(const std::function<void()>& body) {
  try {
    body();
  } catch (const py::type_error& e) {
    return e.what();
  } catch (const py::error_already_set& e) {
    if (e.matches(PyExc_TypeError)) return py::str(e.value()).cast<std::string>();
    return std::string("<other: ") + e.what() + ">";
  }
  return "<nothing thrown>";
}

TEST(ClassRegistry, AnObjectMadeWithoutItsConstructorIsRefusedWhereverItIsRead) {
  const py::object cls = date_class();
  const py::object half_made = cls.attr("__new__")(cls);
  EXPECT_EQ(type_error_of([&] { (void)held<DateHolder>(half_made); }), kRefused);  // read from C++
  EXPECT_EQ(type_error_of([&] { (void)py::str(half_made); }), kRefused);           // its own method
  EXPECT_EQ(type_error_of([&] { require_constructed(half_made); }), kRefused);
  // Its constructor run afterwards makes it whole, as for any Python object.
  cls.attr("__init__")(half_made, 2024, 3, 15);
  EXPECT_EQ(held<DateHolder>(half_made)->value, Date(2024, 3, 15));
  EXPECT_NO_THROW(require_constructed(half_made));
}

TEST(ClassRegistry, ConstructedAndForeignObjectsPassTheConstructionCheck) {
  EXPECT_NO_THROW(require_constructed(date_class()(2024, 3, 15)));
  EXPECT_NO_THROW(require_constructed(py::int_(5)));
  EXPECT_NO_THROW(require_constructed(testing::py_eval("datetime.date(2024, 3, 15)")));
}

}  // namespace
}  // namespace corvane
