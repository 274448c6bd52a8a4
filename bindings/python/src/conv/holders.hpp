// The C++ objects behind the module's value classes: each Python Date, Period, ... holds
// one core value in one of these structs. The class's binding unit binds the struct
// (`py::class_<DateHolder>(scope, "Date", doc)`) and the argument conversions accept its
// objects through `held`, so both sides agree on one type per class.
//
//   if (const DateHolder* date = held<DateHolder>(obj)) return date->value;
#pragma once

#include <pybind11/pybind11.h>

#include <typeinfo>

#include "indices/market_index.hpp"
#include "time/calendar.hpp"
#include "time/date.hpp"
#include "time/period.hpp"

namespace corvane {

struct DateHolder {
  Date value;
};

struct PeriodHolder {
  Period value;
};

// A Calendar's added and removed holidays are part of its value, so a copy taken by a
// conversion carries them.
struct CalendarHolder {
  Calendar value;
};

struct MarketIndexHolder {
  MarketIndex value;
};

// The holder inside `obj` when `obj` is an object of the class bound to Holder; null when it
// is not, or while no class is bound to Holder (so conversions work before it exists).
template <class Holder>
const Holder* held(pybind11::handle obj) {
  const pybind11::handle type = pybind11::detail::get_type_handle(typeid(Holder), false);
  if (!type || !PyObject_TypeCheck(obj.ptr(), reinterpret_cast<PyTypeObject*>(type.ptr()))) return nullptr;
  return &obj.cast<const Holder&>();
}

}  // namespace corvane
