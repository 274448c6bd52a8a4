// The module's classes and their fixed registration order. A class's binding unit supplies
// a builder that defines its Python type, and announces it with a ClassRegistration at
// namespace scope; the module body registers every announced class at its position in
// the order, so classes can land one by one without the order ever changing.
//
//   void build_date_class(pybind11::module_& scope) { pybind11::class_<PyDate>(scope, "Date", doc) ...; }
//   const ClassRegistration date_registration{"Date", &build_date_class};
#pragma once

#include <span>
#include <string_view>

namespace pybind11 {
class module_;
class handle;
}  // namespace pybind11

namespace corvane {

// Defines one class inside `scope`, a private module named "corvane" (so the type's
// __module__ is "corvane"); the type object is taken from `scope` under the class's name.
// Runs once per process: later module objects reuse the type it made.
using ClassBuilder = void (*)(pybind11::module_& scope);

class ClassRegistration {
 public:
  // Called during static initialisation: it only records the builder. A name missing
  // from the order, or announced twice, makes the import fail with an internal fault.
  ClassRegistration(std::string_view name, ClassBuilder build) noexcept;
};

// The Python names of the module's classes, in registration order.
std::span<const std::string_view> class_order();

// The type object of the named class, or a null handle while that class has not been built
// (not yet part of the library, or the module not yet imported).
pybind11::handle registered_class(std::string_view name);

// Whether `object` is an instance of the named class (false while the class is not built).
bool is_instance_of_class(pybind11::handle object, std::string_view name);

// Registers every announced class, in order, on `module`: creates its type object on first
// need, appends its name to __all__ and sets the attribute. Throws on the first failure.
void register_classes(pybind11::module_& module);

// Appends `name` to the module's __all__ (creating the list if needed) and sets the attribute.
void add_to_module(pybind11::module_& module, std::string_view name, pybind11::handle value);

}  // namespace corvane
