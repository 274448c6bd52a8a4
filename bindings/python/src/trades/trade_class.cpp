#include "trades/trade_class.hpp"

#include "conv/dict_bridge.hpp"
#include "conv/python_text.hpp"
#include "conv/record_conversion.hpp"
#include "lib/argument_error.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

// `cls(**fields)`: the keys are the constructor's parameter names and the values go
// through the constructor's own conversions, so a dict, a JSON file and a call agree, and
// a subclass's constructor is the one called.
py::object call_with_fields(py::handle cls, const py::dict& fields) {
  return py::reinterpret_borrow<py::object>(cls)(**fields);
}

// "Swap.from_dict()": the class called on, a subclass's own name included.
std::string callee(py::handle cls, const char* method) {
  return short_class_name(reinterpret_cast<PyTypeObject*>(cls.ptr())) + "." + method + "()";
}

// The JSON kind a file's top-level value was read from, for the refusal of one that is not
// an object.
std::string json_kind(py::handle value) {
  if (value.is_none()) return "null";
  if (PyBool_Check(value.ptr())) return value.ptr() == Py_True ? "true" : "false";
  if (PyLong_Check(value.ptr()) || PyFloat_Check(value.ptr())) return "a number";
  if (PyUnicode_Check(value.ptr())) return "a string";
  return "an array";
}

py::object from_dict(py::handle cls, py::handle obj) {
  if (!PyDict_Check(obj.ptr())) {
    throw wrong_argument(callee(cls, "from_dict"), "obj", "a dict of the constructor's arguments", obj);
  }
  return call_with_fields(cls, py::reinterpret_borrow<py::dict>(obj));
}

py::object from_json(py::handle cls, py::handle path) {
  if (!PyUnicode_Check(path.ptr())) throw wrong_argument(callee(cls, "from_json"), "path", "a str", path);
  const std::string file = utf8_text(path);
  const JsonNode value = json_file_value(file, "product");
  const py::object fields = python_from_json(value);
  if (!PyDict_Check(fields.ptr())) {
    throw py::type_error(callee(cls, "from_json") + ": the file '" + file +
                         "' must hold an object of the constructor's arguments, not " + json_kind(fields));
  }
  return call_with_fields(cls, py::reinterpret_borrow<py::dict>(fields));
}

void add_class_method(py::handle cls, const char* name, py::object (*body)(py::handle, py::handle),
                      const char* argument, const char* doc) {
  py::cpp_function function(body, py::name(name), py::arg("cls"), py::arg(argument), doc);
  py::object method = py::reinterpret_steal<py::object>(PyClassMethod_New(function.ptr()));
  if (!method) throw py::error_already_set();
  py::setattr(cls, name, method);
}

}  // namespace

void add_trade_class_methods(py::handle cls) {
  py::options options;
  options.disable_function_signatures();
  add_class_method(cls, "from_dict", &from_dict, "obj",
                   "from_dict(cls, obj)\n--\n\nBuilds a product using the same fields and defaults as its constructor.");
  add_class_method(cls, "from_json", &from_json, "path",
                   "from_json(cls, path)\n--\n\nLoads constructor fields from a JSON file.");
}

}  // namespace corvane
