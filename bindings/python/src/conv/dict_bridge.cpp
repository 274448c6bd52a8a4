#include "conv/dict_bridge.hpp"

#include <pybind11/pybind11.h>

#include <algorithm>
#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "conv/owned_items.hpp"
#include "conv/python_text.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

// A Python exception raised while reading (by a mapping's __getitem__, an encoder, ...)
// becomes the bridge's message "TypeName: text".
[[noreturn]] void throw_python_error() {
  const py::error_already_set error;
  throw DictBridgeError(python_error_text(error));
}

// The order a set's elements are written in: null, booleans, numbers (compared by value),
// objects, arrays, strings; containers element by element. Any fixed order would do; this
// one is kept because sets have always been written in it.
int kind_rank(JsonNode::Kind kind) {
  switch (kind) {
    case JsonNode::Kind::Null: return 0;
    case JsonNode::Kind::Bool: return 1;
    case JsonNode::Kind::Int:
    case JsonNode::Kind::UInt:
    case JsonNode::Kind::Float: return 2;
    case JsonNode::Kind::Object: return 3;
    case JsonNode::Kind::Array: return 4;
    case JsonNode::Kind::String: return 5;
  }
  return 6;
}

std::partial_ordering compare_numbers(const JsonNode& a, const JsonNode& b) {
  using Kind = JsonNode::Kind;
  if (a.kind == Kind::Float || b.kind == Kind::Float) {
    const auto as_double = [](const JsonNode& n) {
      return n.kind == Kind::Float ? n.float_value
             : n.kind == Kind::Int ? static_cast<double>(n.int_value)
                                   : static_cast<double>(n.uint_value);
    };
    return as_double(a) <=> as_double(b);
  }
  if (a.kind == Kind::Int && b.kind == Kind::Int) return a.int_value <=> b.int_value;
  if (a.kind == Kind::UInt && b.kind == Kind::UInt) return a.uint_value <=> b.uint_value;
  return a.kind == Kind::Int ? std::partial_ordering::less : std::partial_ordering::greater;
}

std::partial_ordering compare(const JsonNode& a, const JsonNode& b) {
  if (const auto by_kind = kind_rank(a.kind) <=> kind_rank(b.kind); by_kind != 0) return by_kind;
  switch (a.kind) {
    case JsonNode::Kind::Null: return std::partial_ordering::equivalent;
    case JsonNode::Kind::Bool: return a.boolean <=> b.boolean;
    case JsonNode::Kind::Int:
    case JsonNode::Kind::UInt:
    case JsonNode::Kind::Float: return compare_numbers(a, b);
    case JsonNode::Kind::String: return a.text <=> b.text;
    case JsonNode::Kind::Array:
    case JsonNode::Kind::Object: break;
  }
  const bool object = a.kind == JsonNode::Kind::Object;
  for (std::size_t k = 0; k < a.items.size() && k < b.items.size(); ++k) {
    if (object) {
      if (const auto by_key = a.keys[k] <=> b.keys[k]; by_key != 0) return by_key;
    }
    if (const auto by_item = compare(a.items[k], b.items[k]); by_item != 0) return by_item;
  }
  return a.items.size() <=> b.items.size();
}

JsonNode read_int(py::handle value) {
  int overflow = 0;
  const long long signed_value = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
  if (signed_value == -1 && PyErr_Occurred()) throw_python_error();
  if (overflow == 0) return json_integer(static_cast<std::int64_t>(signed_value));
  if (overflow > 0) {
    const unsigned long long unsigned_value = PyLong_AsUnsignedLongLong(value.ptr());
    if (!PyErr_Occurred()) return json_unsigned(static_cast<std::uint64_t>(unsigned_value));
    PyErr_Clear();
  }
  // Beyond 64 bits only a floating-point field can take it, as Python's float() would; its
  // digits go with it, for an integer field to say which integer it refuses.
  const double as_double = PyLong_AsDouble(value.ptr());
  if (as_double == -1.0 && PyErr_Occurred()) throw_python_error();
  JsonNode node = json_number(as_double);
  const py::object digits = py::reinterpret_steal<py::object>(PyObject_Str(value.ptr()));
  if (!digits) throw_python_error();
  node.text = utf8_text(digits);
  return node;
}

bool is_instance_of(py::handle value, PyObject* type) {
  const int result = PyObject_IsInstance(value.ptr(), type);
  if (result < 0) throw_python_error();
  return result == 1;
}

// The abstract classes the bridge reads by, imported on first use (see KeptAttribute: never
// by a static's initialiser, which could leave two threads waiting on each other for good).
constinit KeptAttribute mapping_abc("collections.abc", "Mapping");
constinit KeptAttribute sequence_abc("collections.abc", "Sequence");
constinit KeptAttribute integral_abc("numbers", "Integral");
constinit KeptAttribute real_abc("numbers", "Real");
constinit KeptAttribute number_abc("numbers", "Number");
constinit KeptAttribute complex_abc("numbers", "Complex");

bool is_instance_of_abc(py::handle value, KeptAttribute& abc) { return is_instance_of(value, abc.get()); }

// What the reader takes before it looks for a container: None, truth values, numbers, text
// and bytes (which it refuses). numpy's truth value and the numbers of other libraries are
// read before the container types too, but are neither a mapping nor a sequence.
bool is_plain_value(py::handle value) {
  return value.is_none() || PyBool_Check(value.ptr()) || PyLong_Check(value.ptr()) || PyFloat_Check(value.ptr()) ||
         PyUnicode_Check(value.ptr()) || PyBytes_Check(value.ptr()) || PyByteArray_Check(value.ptr());
}

// The numbers of other libraries (numpy's int64 and float32, Fraction, Decimal) read as
// Python's own: an integer as operator.index gives it, any other number that is not complex
// as float() does. Decimal is a number without being a numbers.Real.
std::optional<JsonNode> read_other_number(py::handle value) {
  if (is_instance_of_abc(value, integral_abc)) {
    const py::object index = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
    if (!index) throw_python_error();
    return read_int(index);
  }
  if (is_instance_of_abc(value, real_abc) ||
      (is_instance_of_abc(value, number_abc) && !is_instance_of_abc(value, complex_abc))) {
    const double as_double = PyFloat_AsDouble(value.ptr());
    if (as_double == -1.0 && PyErr_Occurred()) throw_python_error();
    return json_number(as_double);
  }
  return std::nullopt;
}

class Reader {
 public:
  JsonNode read(py::handle value, int depth) {
    if (++values_read_ > kMaxRecordValues) throw DictBridgeError(too_many_values_message());
    if (value.is_none()) return json_null();
    if (PyBool_Check(value.ptr())) return json_bool(value.ptr() == Py_True);
    if (PyLong_Check(value.ptr())) return noting_field([&] { return read_int(value); });
    // A NaN or an infinity is passed on: the record reader refuses it naming its field.
    if (PyFloat_Check(value.ptr())) return json_number(PyFloat_AS_DOUBLE(value.ptr()));
    // A lone surrogate is kept in its escaped spelling, as in every text argument, so an
    // unknown name holding one is refused by the reader like any other unknown name.
    if (PyUnicode_Check(value.ptr())) return json_string(utf8_text(value));
    if (PyBytes_Check(value.ptr()) || PyByteArray_Check(value.ptr())) throw unsupported(value);
    // numpy's truth value is no Python bool (nor a number to numbers), and a flag takes True or
    // False only.
    if (is_truth_value(value)) throw in_field("unsupported type " + python_type_name(value) + ": write True or False");
    if (std::optional<JsonNode> number = noting_field([&] { return read_other_number(value); })) {
      return std::move(*number);
    }
    if (depth >= kMaxJsonDepth) throw DictBridgeError("recursion limit exceeded");
    // A container that holds itself would be read until the depth limit, and one that holds
    // itself twice would take time exponential in it: stop at the first repeat on the path.
    if (std::find(path_.begin(), path_.end(), value.ptr()) != path_.end()) {
      throw DictBridgeError("recursion limit exceeded");
    }
    path_.push_back(value.ptr());
    struct PathEntry {
      std::vector<PyObject*>& path;
      ~PathEntry() { path.pop_back(); }
    } entry{path_};
    return read_container(value, depth);
  }

 private:
  std::vector<PyObject*> path_;  // the containers being read, outermost first
  // Where the value being read stands: its keys and list positions, outermost first.
  std::vector<std::string> steps_;
  long long values_read_ = 0;

  // "models[0].model.Lgm.lambda", as the record reader names a value; `last` is one step
  // more, when given.
  std::string field_path(std::string_view last = {}) const {
    std::string text;
    const auto add = [&](std::string_view step) {
      if (!text.empty() && step.front() != '[') text += '.';
      text += step;
    };
    for (const std::string& step : steps_) add(step);
    if (!last.empty()) add(last);
    return text;
  }

  // A value the bridge cannot read is named by its field, as the record reader names one of
  // the wrong kind: a record holds many values, and a dict's message has no position.
  DictBridgeError in_field(const std::string& message, std::string_view last = {}) const {
    const std::string path = field_path(last);
    return DictBridgeError(path.empty() ? message : "field `" + path + "`: " + message);
  }

  template <class Read>
  auto noting_field(Read read) const -> decltype(read()) {
    try {
      return read();
    } catch (const DictBridgeError& error) {
      throw in_field(error.message());
    }
  }

  static std::string position(std::size_t k) { return "[" + std::to_string(k) + "]"; }

  // Reads a container's item standing at `step`.
  JsonNode read_item(py::handle item, int depth, std::string step) {
    steps_.push_back(std::move(step));
    struct StepEntry {
      std::vector<std::string>& steps;
      ~StepEntry() { steps.pop_back(); }
    } entry{steps_};
    return read(item, depth);
  }

  JsonNode read_container(py::handle value, int depth) {
    if (PyDict_Check(value.ptr())) return read_dict(value, depth + 1);
    if (PyList_Check(value.ptr()) || PyTuple_Check(value.ptr())) return read_fast_sequence(value, depth + 1);
    if (PyAnySet_Check(value.ptr())) return read_set(value, depth + 1);
    if (is_instance_of_abc(value, mapping_abc)) return read_mapping(value, depth + 1);
    if (is_instance_of_abc(value, sequence_abc)) return read_sequence(value, depth + 1);
    throw unsupported(value);
  }

  DictBridgeError unsupported(py::handle value) const {
    return in_field("unsupported type " + python_type_name(value));
  }

  std::string read_key(py::handle key) const {
    if (!PyUnicode_Check(key.ptr())) throw in_field("dict keys must have type str");
    return utf8_text(key);
  }

  JsonNode read_dict(py::handle dict, int depth) {
    JsonNode object = json_object();
    const auto size = static_cast<std::size_t>(PyDict_GET_SIZE(dict.ptr()));
    object.keys.reserve(size);
    object.items.reserve(size);
    // Members are appended without a lookup: the keys of a dict are unique, and keys that
    // compare unequal but read the same (str subclasses) are the record reader's repeated
    // keys. Reading may run Python code that changes the dict, so its items are copied first.
    for (const auto& [key, item] : dict_items(dict)) {
      std::string name = read_key(key);
      JsonNode member = read_item(item, depth, name);
      add_member(object, std::move(name), std::move(member));
    }
    return object;
  }

  JsonNode read_mapping(py::handle mapping, int depth) {
    JsonNode object = json_object();
    std::unordered_set<std::string> names;
    const py::object keys = call_method(mapping, "keys");
    const py::object iterator = py::reinterpret_steal<py::object>(PyObject_GetIter(keys.ptr()));
    if (!iterator) throw_python_error();
    while (true) {
      const py::object key = py::reinterpret_steal<py::object>(PyIter_Next(iterator.ptr()));
      if (!key) break;
      std::string name = read_key(key);
      const py::object item = py::reinterpret_steal<py::object>(PyObject_GetItem(mapping.ptr(), key.ptr()));
      if (!item) {
        const py::error_already_set error;
        throw in_field(python_error_text(error), name);
      }
      JsonNode member = read_item(item, depth, name);
      if (!names.insert(name).second) throw in_field("duplicate field `" + name + "`");
      add_member(object, std::move(name), std::move(member));
    }
    if (PyErr_Occurred()) throw_python_error();
    return object;
  }

  JsonNode read_fast_sequence(py::handle sequence, int depth) {
    // A list may be changed by Python code run while reading it: read a copy of its items.
    const std::vector<py::object> items = sequence_items(sequence);
    JsonNode array = json_array();
    array.items.reserve(items.size());
    for (const py::object& item : items) array.items.push_back(read_item(item, depth, position(array.items.size())));
    return array;
  }

  JsonNode read_set(py::handle set, int depth) {
    std::vector<JsonNode> items;
    read_iterable(set, depth, items, false);
    std::sort(items.begin(), items.end(), [](const JsonNode& a, const JsonNode& b) { return compare(a, b) < 0; });
    return json_array(std::move(items));
  }

  JsonNode read_sequence(py::handle sequence, int depth) {
    std::vector<JsonNode> items;
    read_iterable(sequence, depth, items, true);
    return json_array(std::move(items));
  }

  // A set's elements are named by the set alone: their order of iteration varies from one
  // process to the next, and their place in the record comes only once they are sorted.
  void read_iterable(py::handle iterable, int depth, std::vector<JsonNode>& items, bool positions) {
    const py::object iterator = py::reinterpret_steal<py::object>(PyObject_GetIter(iterable.ptr()));
    if (!iterator) throw_python_error();
    while (true) {
      const py::object item = py::reinterpret_steal<py::object>(PyIter_Next(iterator.ptr()));
      if (!item) break;
      items.push_back(positions ? read_item(item, depth, position(items.size())) : read(item, depth));
    }
    if (PyErr_Occurred()) noting_field([] { throw_python_error(); });
  }

  static py::object call_method(py::handle target, const char* name) {
    py::object result = py::reinterpret_steal<py::object>(PyObject_CallMethod(target.ptr(), name, nullptr));
    if (!result) throw_python_error();
    return result;
  }
};

py::object python_from_json_at(const JsonNode& value, int depth) {
  if (depth > kMaxJsonDepth) throw DictBridgeError("recursion limit exceeded");
  switch (value.kind) {
    case JsonNode::Kind::Null: return py::none();
    case JsonNode::Kind::Bool: return py::bool_(value.boolean);
    case JsonNode::Kind::Int: return py::int_(value.int_value);
    case JsonNode::Kind::UInt: return py::int_(value.uint_value);
    case JsonNode::Kind::Float: return py::float_(value.float_value);
    case JsonNode::Kind::String: return py::str(value.text.data(), value.text.size());
    case JsonNode::Kind::Array: {
      py::list list(value.items.size());
      std::size_t i = 0;
      for (const auto& item : value.items) list[i++] = python_from_json_at(item, depth + 1);
      return list;
    }
    case JsonNode::Kind::Object: break;
  }
  py::dict dict;
  for (std::size_t k = 0; k < value.items.size(); ++k) {
    dict[py::str(value.keys[k].data(), value.keys[k].size())] = python_from_json_at(value.items[k], depth + 1);
  }
  return dict;
}

}  // namespace

std::string too_many_values_message() {
  return "more than " + std::to_string(kMaxRecordValues) + " values in one record";
}

JsonNode json_from_python(py::handle value) { return Reader().read(value, 0); }

bool reads_as_object(py::handle value) {
  return PyDict_Check(value.ptr()) ||
         (!is_plain_value(value) && !PyList_Check(value.ptr()) && !PyTuple_Check(value.ptr()) &&
          !PyAnySet_Check(value.ptr()) && is_instance_of_abc(value, mapping_abc));
}

bool reads_as_array(py::handle value) {
  if (PyList_Check(value.ptr()) || PyTuple_Check(value.ptr()) || PyAnySet_Check(value.ptr())) return true;
  return !is_plain_value(value) && !PyDict_Check(value.ptr()) && !is_instance_of_abc(value, mapping_abc) &&
         is_instance_of_abc(value, sequence_abc);
}

py::object python_from_json(const JsonNode& value) { return python_from_json_at(value, 0); }

}  // namespace corvane
