// The module's classes and their fixed registration order. A class's binding unit exposes a
// register function (declared in lib/registration.hpp) that defines its Python type; the
// module body hands each one to a ClassRegistrar in the order, so classes can land one by one
// without the order ever changing, and a class registered out of order fails the import.
//
//   void register_date(pybind11::module_& scope) { pybind11::class_<PyDate>(scope, "Date", doc) ...; }
//   ClassRegistrar classes(module);
//   classes.add("Date", &register_date);
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

struct _object;  // the interpreter's PyObject

namespace pybind11 {
class module_;
class handle;
}  // namespace pybind11

namespace corvane {

// Defines one class inside `scope`, a private module named "corvane" (so the type's
// __module__ is "corvane"); the type object is taken from `scope` under the class's name.
// Runs once per process: later module objects reuse the type it made.
using ClassBuilder = void (*)(pybind11::module_& scope);

// Adds classes to one module object, in the module's class order.
class ClassRegistrar {
 public:
  explicit ClassRegistrar(pybind11::module_& module);

  // Creates the named class's type object on first need (with `build`), appends its name to
  // __all__ and sets the attribute. An object of the class made without its constructor
  // (by __new__ alone) is refused with TypeError wherever it is used. A name missing from the
  // order, or coming before a class already added, is an internal fault.
  void add(std::string_view name, ClassBuilder build);

 private:
  _object* module_;  // borrowed: pybind11's types are hidden, so the module is kept as a plain object
  std::size_t next_position_ = 0;
};

// The Python names of the module's classes, in registration order.
std::span<const std::string_view> class_order();

// The type object of the named class, or a null handle while that class has not been built
// (not yet part of the library, or the module not yet imported).
pybind11::handle registered_class(std::string_view name);

// TypeError "'{Class}' object is not initialized: ..." when `object` is an object of a native
// class made without its constructor (by __new__ alone); nothing otherwise. Using such an
// object from C++ raises the same error by itself: this is for code that hands the object
// to Python first (its str(), its own methods), where the error would be another's.
void require_constructed(pybind11::handle object);

// Whether `object` is an instance of the named class (false while the class is not built).
bool is_instance_of_class(pybind11::handle object, std::string_view name);

// Appends `name` to the module's __all__ (creating the list if needed) and sets the attribute.
void add_to_module(pybind11::module_& module, std::string_view name, pybind11::handle value);

}  // namespace corvane
