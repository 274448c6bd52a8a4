#include "lib/class_registry.hpp"

#include <pybind11/pybind11.h>

#include <array>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "lib/keyword_guard.hpp"
#include "lib/module_classes.hpp"
#include "utils/internal_fault.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

constexpr auto kClassOrder = [] {
  std::array<std::string_view, kModuleClasses.size()> names{};
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = kModuleClasses[i].name;
  return names;
}();

// The type objects, made once per process. A module object built again from the module
// definition gets these same objects: pybind11 refuses to bind a C++ type twice, and the
// classes must be identical across module objects anyway.
std::array<PyObject*, kClassOrder.size()>& type_objects() {
  static std::array<PyObject*, kClassOrder.size()> types{};
  return types;
}

// The scope the builders define their classes in: a private module named "corvane",
// never imported, so building a type touches no user-visible module.
py::module_& build_scope() {
  static py::module_* scope = nullptr;  // created under the interpreter lock, never freed
  if (scope == nullptr) scope = new py::module_(py::reinterpret_steal<py::module_>(PyModule_New("corvane")));
  if (!*scope) {
    delete scope;
    scope = nullptr;
    throw py::error_already_set();
  }
  return *scope;
}

[[noreturn]] void throw_not_initialized(std::string_view name) {
  throw py::type_error("'" + std::string(name) +
                       "' object is not initialized: it was made by __new__ without its constructor");
}

// An object whose constructor never ran (made by `cls.__new__(cls)` alone, or by a base
// class's `__new__`) holds no native value. pybind11 would hand such an object's methods a
// freshly allocated, never constructed value to read; it asks the class's allocator for
// that memory, and this allocator refuses instead, naming the class. Only that lazy
// allocation calls it: every constructed object has its value in place already.
template <std::size_t Position>
void* refuse_uninitialized(std::size_t) {
  throw_not_initialized(kClassOrder[Position]);
}

template <std::size_t... Positions>
constexpr std::array<void* (*)(std::size_t), sizeof...(Positions)> refusers(std::index_sequence<Positions...>) {
  return {&refuse_uninitialized<Positions>...};
}

constexpr auto kRefusers = refusers(std::make_index_sequence<kClassOrder.size()>());

// Every class, present and future, gets the refusal when its type is made, so none can be
// used without its value. A class defined in Python has no native value of its own to
// guard: its native base, if it has one, is guarded by the base's own registration.
void refuse_use_before_construction(py::handle type, std::size_t position) {
  auto* python_type = reinterpret_cast<PyTypeObject*>(type.ptr());
  py::detail::type_info* info = py::detail::get_type_info(python_type);
  if (info != nullptr && info->type == python_type) info->operator_new = kRefusers[position];
}

// A class's parameters are written once, as the text signature at the head of its docstring
// ("CsaTerms(collateral_index, ..., *, variation_margin=False, ...)\n--\n\n"). inspect and
// help() read it only when the class has no __init__ of its own to read instead, and the
// __init__ pybind11 makes carries no signature, so they found nothing ("__init__(...)").
// That __init__ gets the class's signature, the object first, in the docstring form the
// interpreter reads (pybind11 owns the text: malloc'd, freed with the function).
void sign_initialiser(py::handle type) {
  PyObject* dict = reinterpret_cast<PyTypeObject*>(type.ptr())->tp_dict;
  PyObject* init = dict == nullptr ? nullptr : PyDict_GetItemString(dict, "__init__");  // borrowed
  if (init == nullptr || !PyInstanceMethod_Check(init)) return;
  PyObject* function = PyInstanceMethod_GET_FUNCTION(init);
  if (!PyCFunction_Check(function)) return;
  PyMethodDef* definition = reinterpret_cast<PyCFunctionObject*>(function)->m_ml;
  const std::string_view own_doc = definition->ml_doc == nullptr ? "" : definition->ml_doc;
  if (own_doc.starts_with("__init__(")) return;  // it has a signature of its own
  const py::object signature = py::getattr(type, "__text_signature__", py::none());
  if (!PyUnicode_Check(signature.ptr())) return;  // a class made only by its static methods
  const std::string parameters = signature.cast<std::string>();  // "(a, b=1, *, c=None)"
  if (parameters.size() < 2 || parameters.front() != '(' || parameters.back() != ')') return;
  const std::string inner = parameters.substr(1, parameters.size() - 2);
  // "self", as every method's signature names its object (docs/architecture.md says why).
  const std::string text = "__init__(self" + (inner.empty() ? "" : ", " + inner) + ")\n--\n\n" + std::string(own_doc);
  char* kept = strdup(text.c_str());
  if (kept == nullptr) throw std::bad_alloc();
  std::free(const_cast<char*>(definition->ml_doc));
  definition->ml_doc = kept;
}

std::size_t position_of(std::string_view name) {
  for (std::size_t i = 0; i < kClassOrder.size(); ++i) {
    if (kClassOrder[i] == name) return i;
  }
  throw InternalFault("class '" + std::string(name) + "' is not in the module's class order");
}

py::handle type_object(std::size_t position, ClassBuilder build) {
  PyObject*& cached = type_objects()[position];
  if (cached == nullptr) {
    py::module_& scope = build_scope();
    build(scope);
    const std::string name(kClassOrder[position]);
    py::object made = scope.attr(name.c_str());
    if (!PyType_Check(made.ptr())) throw InternalFault("the builder of class '" + name + "' did not define a type");
    guard_keyword_names(made);
    sign_initialiser(made);
    refuse_use_before_construction(made, position);
    cached = made.release().ptr();  // kept for the life of the process
  }
  return cached;
}

}  // namespace

std::span<const std::string_view> class_order() { return kClassOrder; }

py::handle registered_class(std::string_view name) { return type_objects()[position_of(name)]; }

void require_constructed(py::handle object) {
  if (py::detail::get_type_info(Py_TYPE(object.ptr())) == nullptr) return;  // no native value
  for (const auto& slot : py::detail::values_and_holders(reinterpret_cast<py::detail::instance*>(object.ptr()))) {
    if (slot.holder_constructed()) continue;
    const auto* native_type = reinterpret_cast<PyObject*>(slot.type->type);
    for (std::size_t position = 0; position < kClassOrder.size(); ++position) {
      if (type_objects()[position] == native_type) throw_not_initialized(kClassOrder[position]);
    }
    throw_not_initialized(slot.type->type->tp_name);
  }
}

bool is_instance_of_class(py::handle object, std::string_view name) {
  const py::handle type = registered_class(name);
  if (!type) return false;
  // The object's real type, not isinstance(): that consults a `__class__` property, which
  // can claim a class the object is not, and the caller then reads it as one.
  return PyObject_TypeCheck(object.ptr(), reinterpret_cast<PyTypeObject*>(type.ptr())) != 0;
}

void add_to_module(py::module_& module, std::string_view name, py::handle value) {
  const py::str key(name.data(), name.size());
  if (!py::hasattr(module, "__all__")) module.attr("__all__") = py::list();
  py::object all = module.attr("__all__");
  if (!py::isinstance<py::list>(all)) throw py::type_error("corvane.__all__ is not a list");
  all.cast<py::list>().append(key);
  py::setattr(module, key, value);
}

ClassRegistrar::ClassRegistrar(py::module_& module) : module_(module.ptr()) {}

void ClassRegistrar::add(std::string_view name, ClassBuilder build) {
  const std::size_t position = position_of(name);
  if (position < next_position_) {
    throw InternalFault("class '" + std::string(name) + "' is registered out of the module's class order");
  }
  next_position_ = position + 1;
  auto module = py::reinterpret_borrow<py::module_>(module_);
  add_to_module(module, name, type_object(position, build));
}

}  // namespace corvane
