// The registration shared by every enumeration class of the module (and Currency): one
// immutable, cached object per variant, named class attributes, `parse` by ASCII
// case-insensitive name, str/repr from the one variant-name table, equality within the
// class only, no ordering, a process-independent hash and `int` of the position.
//
//   EnumClass<FrequencyTraits>::build(scope);              // from the class's builder
//   py::object q = EnumClass<FrequencyTraits>::object(5);  // Frequency.Quarterly, cached
#pragma once

#include <pybind11/pybind11.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "conv/corvane_error.hpp"
#include "conv/python_text.hpp"
#include "utils/internal_fault.hpp"
#include "utils/sip_hash.hpp"

namespace corvane {

namespace py = pybind11;

// The C++ payload of an enumeration object: the variant's position in its class.
template <class Traits>
struct EnumValue {
  std::uint8_t position;
};

// Another spelling `parse` accepts for a variant, beyond the variant names themselves.
struct EnumAlias {
  std::string_view text;
  std::uint8_t position;
  bool any_case;  // false: only this exact spelling matches
};

bool ascii_iequal(std::string_view a, std::string_view b);
std::string join_names(std::span<const std::string_view> names);
// Calling the class raises TypeError "cannot create 'corvane.X' instances": the objects of
// these classes are made only by the module itself.
void forbid_construction(py::handle type);
// The per-variant objects live for the whole process, so weak references to them are
// refused, as for the interpreter's own singletons.
void forbid_weak_references(py::handle type);
// A SipHash-1-3 digest as the interpreter's hash: read as signed, with -1 (the interpreter's
// error marker) turned into -2.
std::int64_t python_hash(std::uint64_t digest);

// The core enumeration's own name of a value, found next to the core type.
template <class Core>
std::string_view core_variant_name(Core value) {
  return name(value);
}

template <class Traits>
class EnumClass {
 public:
  using Value = EnumValue<Traits>;
  static constexpr std::size_t size = Traits::variants.size();

  static std::string_view name(std::size_t position) { return Traits::variants[position]; }

  // The cached object of a variant (a new reference to it).
  static py::object object(std::size_t position) {
    PyObject* cached = position < size ? cache_[position] : nullptr;
    if (cached == nullptr) {
      throw InternalFault(std::string("no cached ") + Traits::name + " object for variant " + std::to_string(position));
    }
    return py::reinterpret_borrow<py::object>(cached);
  }

  // The variant position of `obj` when it is an object of this class.
  static std::optional<std::size_t> position_of(py::handle obj) {
    // The real type: isinstance() would believe a `__class__` property claiming this class.
    if (!PyObject_TypeCheck(obj.ptr(), reinterpret_cast<PyTypeObject*>(py::type::of<Value>().ptr()))) {
      return std::nullopt;
    }
    return obj.cast<const Value&>().position;
  }

  static std::optional<std::size_t> match(std::string_view text) {
    if constexpr (requires { Traits::aliases; }) {
      for (const EnumAlias& alias : Traits::aliases) {
        if (alias.any_case ? ascii_iequal(text, alias.text) : text == alias.text) return alias.position;
      }
    }
    for (std::size_t i = 0; i < size; ++i) {
      if (ascii_iequal(text, Traits::variants[i])) return i;
    }
    return std::nullopt;
  }

  // Translation to and from the core enumeration, through the traits' `core` table, which
  // lists the core value of each variant in Python order (written out by name).
  static auto to_core(std::size_t position) { return Traits::core.at(position); }
  template <class Core>
  static py::object from_core(Core value) {
    for (std::size_t i = 0; i < size; ++i) {
      if (Traits::core[i] == value) return object(i);
    }
    throw InternalFault(std::string("core value without a ") + Traits::name + " variant");
  }
  static auto extract_core(py::handle obj) { return to_core(extract(obj)); }

  // An argument naming a variant: an object of this class, or a str read by `parse`;
  // anything else fails with "invalid <what>: expected a <what> enum or string, got <type>".
  static std::size_t extract(py::handle obj) {
    if (const auto position = position_of(obj)) return *position;
    if (PyUnicode_Check(obj.ptr())) return *position_of(parse(obj));  // or the class's own message
    throw CorvaneError::new_err(std::string("invalid ") + Traits::what + ": expected a " + Traits::what +
                                " enum or string, got " + python_type_name(obj));
  }

  // `parse` of the Python class: the cached object, or CorvaneError naming the accepted names.
  static py::object parse(py::handle str) {
    const std::string text = utf8_text(str);
    if (const auto position = match(text)) return object(*position);
    if constexpr (requires { Traits::unknown_name(text); }) {
      throw CorvaneError::new_err(Traits::unknown_name(text));
    } else {
      throw CorvaneError::new_err("invalid " + std::string(Traits::name) + " '" + text + "' (expected one of: " +
                                  join_names(Traits::variants) + ")");
    }
  }

  // Defines the class in `scope` (the module's class builder runs this once per process) and
  // creates the one object of every variant with it.
  static void build(py::module_& scope) {
    if constexpr (requires { Traits::core; }) {
      for (std::size_t i = 0; i < size; ++i) {
        if (core_variant_name(Traits::core[i]) != Traits::variants[i]) {
          throw InternalFault(std::string(Traits::name) + "." + std::string(Traits::variants[i]) +
                              " is mapped onto a core value of another name");
        }
      }
    }
    py::options options;
    options.disable_function_signatures();  // text signatures are written into the docstrings
    py::class_<Value> cls(scope, Traits::name, Traits::doc, py::is_final());
    cls.def("__str__", [](const Value& v) { return std::string(name(v.position)); })
        .def("__repr__",
             [](const Value& v) { return std::string(Traits::name) + "." + std::string(name(v.position)); })
        .def("__int__", [](const Value& v) { return static_cast<int>(v.position); })
        .def("__eq__",
             [](const Value& self, py::handle other) -> py::object {
               const auto position = position_of(other);
               if (!position) return py::reinterpret_borrow<py::object>(Py_NotImplemented);
               return py::bool_(*position == self.position);
             })
        .def("__hash__", [](const Value& v) {
          SipHasher13 hasher;
          hasher.write_u64(v.position);
          return python_hash(hasher.finish());
        });
    cls.def_static("parse", [](py::str s) { return parse(s); }, py::arg("s"), parse_doc().c_str());
    if constexpr (requires { Traits::add_members(cls); }) Traits::add_members(cls);
    for (std::size_t i = 0; i < size; ++i) {
      py::object instance = py::cast(Value{static_cast<std::uint8_t>(i)});
      cache_[i] = instance.release().ptr();  // kept for the life of the process
      cls.attr(Traits::variants[i].data()) = py::handle(cache_[i]);
    }
    forbid_construction(cls);
    forbid_weak_references(cls);
  }

 private:
  static const std::string& parse_doc() {
    static const std::string doc = std::string("parse(s)\n--\n\n") + Traits::parse_doc;
    return doc;
  }

  static inline std::array<PyObject*, size> cache_{};
};

}  // namespace corvane
