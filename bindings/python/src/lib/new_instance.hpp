// new_instance: allocates an object of a bound class or of a Python subclass of it, with its
// C++ value already in place. Classes whose `__new__` builds the value (so a subclass may
// give its own `__init__` any parameters, call the base initialiser or not) use it instead of
// pybind11's constructor, which would only construct in `__init__`.
//
//   cls.def_static("__new__", [](py::handle cls) { return new_instance(cls, PricerHolder{}); });
#pragma once

#include <pybind11/pybind11.h>

#include <algorithm>
#include <typeinfo>
#include <utility>

#include "utils/internal_fault.hpp"

namespace corvane {

template <class Holder>
pybind11::object new_instance(pybind11::handle cls, Holder value) {
  namespace py = pybind11;
  py::detail::type_info* info = py::detail::get_type_info(typeid(Holder));
  if (info == nullptr) throw InternalFault(std::string("no Python class is bound to ") + typeid(Holder).name());
  if (!PyType_Check(cls.ptr()) || !PyType_IsSubtype(reinterpret_cast<PyTypeObject*>(cls.ptr()), info->type)) {
    throw py::type_error(py::str("{}.__new__({}): {} is not a subtype of {}")
                             .format(info->type->tp_name, py::repr(cls), py::repr(cls), info->type->tp_name));
  }
  // A subclass whose native value is another class's (Swap under Instrument) has no place for
  // this one: its own __new__ makes it, as the interpreter says of its own types.
  const auto& natives = py::detail::all_type_info(reinterpret_cast<PyTypeObject*>(cls.ptr()));
  if (std::find(natives.begin(), natives.end(), info) == natives.end()) {
    const char* own = natives.empty() ? info->type->tp_name : natives.front()->type->tp_name;
    throw py::type_error(py::str("{}.__new__({}) is not safe, use {}.__new__()")
                             .format(info->type->tp_name, reinterpret_cast<PyTypeObject*>(cls.ptr())->tp_name, own));
  }
  auto object = py::reinterpret_steal<py::object>(
      py::detail::make_new_instance(reinterpret_cast<PyTypeObject*>(cls.ptr())));
  auto* instance = reinterpret_cast<py::detail::instance*>(object.ptr());
  py::detail::value_and_holder slot = instance->get_value_and_holder(info);
  slot.value_ptr() = new Holder(std::move(value));
  instance->owned = true;
  info->init_instance(instance, nullptr);  // takes ownership in the default holder
  return object;
}

}  // namespace corvane
