#include "conv/dict_bridge.hpp"

#include <pybind11/pybind11.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "conv/python_text.hpp"

namespace py = pybind11;
using nlohmann::ordered_json;

namespace corvane {
namespace {


// A Python exception raised while reading (by a mapping's __getitem__, an encoder, ...)
// becomes the bridge's message "TypeName: text".
[[noreturn]] void throw_python_error() {
  py::error_already_set error;
  std::string text = py::str(error.type().attr("__name__"));
  text += ": ";
  text += py::str(error.value()).cast<std::string>();
  throw DictBridgeError(std::move(text));
}

std::string utf8_of(py::handle text) {
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(text.ptr(), &size);
  if (data == nullptr) throw_python_error();  // e.g. a lone surrogate, which UTF-8 cannot hold
  return std::string(data, static_cast<std::size_t>(size));
}

bool is_instance_of_abc(py::handle value, const char* abc) {
  // Kept for the life of the process: released after the interpreter ends, it would crash.
  static PyObject* const abcs = py::module_::import("collections.abc").release().ptr();
  const int result = PyObject_IsInstance(value.ptr(), py::handle(abcs).attr(abc).ptr());
  if (result < 0) throw_python_error();
  return result == 1;
}

class Reader {
 public:
  ordered_json read(py::handle value, int depth) {
    if (value.is_none()) return nullptr;
    if (PyBool_Check(value.ptr())) return value.ptr() == Py_True;
    if (PyLong_Check(value.ptr())) return read_int(value);
    if (PyFloat_Check(value.ptr())) return read_float(PyFloat_AS_DOUBLE(value.ptr()));
    if (PyUnicode_Check(value.ptr())) return utf8_of(value);
    if (PyBytes_Check(value.ptr()) || PyByteArray_Check(value.ptr())) throw unsupported(value);
    if (depth >= kMaxJsonDepth) throw DictBridgeError("recursion limit exceeded");
    if (PyDict_Check(value.ptr())) return read_dict(value, depth + 1);
    if (PyList_Check(value.ptr()) || PyTuple_Check(value.ptr())) return read_fast_sequence(value, depth + 1);
    if (PyAnySet_Check(value.ptr())) return read_set(value, depth + 1);
    if (is_instance_of_abc(value, "Mapping")) return read_mapping(value, depth + 1);
    if (is_instance_of_abc(value, "Sequence")) return read_sequence(value, depth + 1);
    throw unsupported(value);
  }

 private:
  static DictBridgeError unsupported(py::handle value) { return DictBridgeError("unsupported type " + python_type_name(value)); }

  static ordered_json read_int(py::handle value) {
    int overflow = 0;
    const long long signed_value = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
    if (signed_value == -1 && PyErr_Occurred()) throw_python_error();
    if (overflow == 0) return static_cast<std::int64_t>(signed_value);
    if (overflow > 0) {
      const unsigned long long unsigned_value = PyLong_AsUnsignedLongLong(value.ptr());
      if (!PyErr_Occurred()) return static_cast<std::uint64_t>(unsigned_value);
      PyErr_Clear();
    }
    // Beyond 64 bits only a floating-point field can take it, as Python's float() would.
    const double as_double = PyLong_AsDouble(value.ptr());
    if (as_double == -1.0 && PyErr_Occurred()) throw_python_error();
    return as_double;
  }

  // JSON text cannot carry NaN or infinity, and a non-finite market input would only come
  // back as a non-finite price: refuse it where it enters.
  static ordered_json read_float(double value) {
    if (!std::isfinite(value)) {
      throw DictBridgeError(std::string("invalid value: floating point `") +
                            (std::isnan(value) ? "NaN" : value > 0 ? "inf" : "-inf") + "`, expected a finite number");
    }
    return value;
  }

  static std::string read_key(py::handle key) {
    if (!PyUnicode_Check(key.ptr())) throw DictBridgeError("dict keys must have type str");
    return utf8_of(key);
  }

  ordered_json read_dict(py::handle dict, int depth) {
    ordered_json object = ordered_json::object();
    auto& members = object.get_ref<ordered_json::object_t&>();
    members.reserve(static_cast<std::size_t>(PyDict_GET_SIZE(dict.ptr())));
    // The keys of a dict are unique, so members are appended without a lookup; the dict
    // is held by a new reference while it is read, in case reading runs Python code.
    const auto held = py::reinterpret_borrow<py::object>(dict);
    Py_ssize_t position = 0;
    PyObject* key = nullptr;
    PyObject* item = nullptr;
    while (PyDict_Next(held.ptr(), &position, &key, &item)) {
      const auto key_ref = py::reinterpret_borrow<py::object>(key);
      const auto item_ref = py::reinterpret_borrow<py::object>(item);
      std::string name = read_key(key_ref);
      members.emplace_back(std::move(name), read(item_ref, depth));
    }
    return object;
  }

  ordered_json read_mapping(py::handle mapping, int depth) {
    ordered_json object = ordered_json::object();
    auto& members = object.get_ref<ordered_json::object_t&>();
    const py::object keys = call_method(mapping, "keys");
    const py::object iterator = py::reinterpret_steal<py::object>(PyObject_GetIter(keys.ptr()));
    if (!iterator) throw_python_error();
    while (true) {
      const py::object key = py::reinterpret_steal<py::object>(PyIter_Next(iterator.ptr()));
      if (!key) break;
      std::string name = read_key(key);
      const py::object item = py::reinterpret_steal<py::object>(PyObject_GetItem(mapping.ptr(), key.ptr()));
      if (!item) throw_python_error();
      ordered_json member = read(item, depth);
      if (members.find(name) != members.end()) throw DictBridgeError("duplicate field `" + name + "`");
      members.emplace_back(std::move(name), std::move(member));
    }
    if (PyErr_Occurred()) throw_python_error();
    return object;
  }

  ordered_json read_fast_sequence(py::handle sequence, int depth) {
    const auto held = py::reinterpret_borrow<py::object>(sequence);
    ordered_json array = ordered_json::array();
    // A list may be changed by Python code run while reading it, so its length is
    // checked at every step rather than taken once.
    for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(held.ptr()); ++i) {
      const auto item = py::reinterpret_borrow<py::object>(PySequence_Fast_GET_ITEM(held.ptr(), i));
      array.push_back(read(item, depth));
    }
    return array;
  }

  ordered_json read_set(py::handle set, int depth) {
    std::vector<ordered_json> items;
    read_iterable(set, depth, items);
    std::sort(items.begin(), items.end());
    return ordered_json(std::move(items));
  }

  ordered_json read_sequence(py::handle sequence, int depth) {
    std::vector<ordered_json> items;
    read_iterable(sequence, depth, items);
    return ordered_json(std::move(items));
  }

  void read_iterable(py::handle iterable, int depth, std::vector<ordered_json>& items) {
    const py::object iterator = py::reinterpret_steal<py::object>(PyObject_GetIter(iterable.ptr()));
    if (!iterator) throw_python_error();
    while (true) {
      const py::object item = py::reinterpret_steal<py::object>(PyIter_Next(iterator.ptr()));
      if (!item) break;
      items.push_back(read(item, depth));
    }
    if (PyErr_Occurred()) throw_python_error();
  }

  static py::object call_method(py::handle target, const char* name) {
    py::object result = py::reinterpret_steal<py::object>(PyObject_CallMethod(target.ptr(), name, nullptr));
    if (!result) throw_python_error();
    return result;
  }
};

py::object python_from_json_at(const ordered_json& value, int depth) {
  if (depth > kMaxJsonDepth) throw DictBridgeError("recursion limit exceeded");
  switch (value.type()) {
    case ordered_json::value_t::null:
      return py::none();
    case ordered_json::value_t::boolean:
      return py::bool_(value.get<bool>());
    case ordered_json::value_t::number_integer:
      return py::int_(value.get<std::int64_t>());
    case ordered_json::value_t::number_unsigned:
      return py::int_(value.get<std::uint64_t>());
    case ordered_json::value_t::number_float:
      return py::float_(value.get<double>());
    case ordered_json::value_t::string: {
      const auto& text = value.get_ref<const std::string&>();
      return py::str(text.data(), text.size());
    }
    case ordered_json::value_t::array: {
      py::list list(value.size());
      std::size_t i = 0;
      for (const auto& item : value) list[i++] = python_from_json_at(item, depth + 1);
      return list;
    }
    case ordered_json::value_t::object: {
      py::dict dict;
      for (const auto& [key, item] : value.items()) dict[py::str(key.data(), key.size())] = python_from_json_at(item, depth + 1);
      return dict;
    }
    case ordered_json::value_t::binary:
    case ordered_json::value_t::discarded:
      break;
  }
  throw DictBridgeError("unsupported JSON value");
}

}  // namespace

ordered_json json_from_python(py::handle value) { return Reader().read(value, 0); }

py::object python_from_json(const ordered_json& value) { return python_from_json_at(value, 0); }

}  // namespace corvane
