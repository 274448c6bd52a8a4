#include "lib/argument_mismatch.hpp"

#include <pybind11/pybind11.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "conv/python_text.hpp"
#include "lib/argument_error.hpp"
#include "lib/class_registry.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

// One parameter as pybind11's signature text writes it: "name: type = default".
struct Parameter {
  std::string name;
  std::string type;
  bool keyword_only = false;
};

struct Signature {
  std::vector<Parameter> parameters;
  bool has_args = false;    // *args
  bool has_kwargs = false;  // **kwargs
};

// The parameter texts between the signature's outer parentheses, split at the commas that
// stand outside brackets and quotes (a type "Dict[str, float]", a default "'a, b'").
std::vector<std::string_view> parameter_texts(std::string_view signature) {
  std::vector<std::string_view> out;
  const std::size_t open = signature.find('(');
  if (open == std::string_view::npos) return out;
  int depth = 0;
  char quote = 0;
  std::size_t start = open + 1;
  for (std::size_t i = start; i < signature.size(); ++i) {
    const char c = signature[i];
    if (quote != 0) {
      if (c == '\\') {
        ++i;
      } else if (c == quote) {
        quote = 0;
      }
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '(' || c == '[' || c == '{') {
      ++depth;
    } else if ((c == ')' || c == ']' || c == '}') && depth > 0) {
      --depth;
    } else if (c == ',' || c == ')') {
      std::string_view text = signature.substr(start, i - start);
      while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
      if (!text.empty()) out.push_back(text);
      if (c == ')') break;
      start = i + 1;
    }
  }
  return out;
}

Signature parse_signature(std::string_view signature) {
  Signature out;
  bool keyword_only = false;
  for (const std::string_view text : parameter_texts(signature)) {
    if (text == "/") continue;
    if (text == "*") {
      keyword_only = true;
    } else if (text.starts_with("**")) {
      out.has_kwargs = true;
    } else if (text.starts_with("*")) {
      out.has_args = true;
      keyword_only = true;
    } else {
      const std::size_t colon = text.find(": ");
      const std::size_t equals = text.find(" = ");
      Parameter parameter;
      parameter.name = std::string(text.substr(0, std::min(colon, equals)));
      if (colon != std::string_view::npos) {
        const std::size_t length = equals == std::string_view::npos ? equals : equals - colon - 2;
        parameter.type = std::string(text.substr(colon + 2, length));
      }
      parameter.keyword_only = keyword_only;
      out.parameters.push_back(std::move(parameter));
    }
  }
  return out;
}

bool has_number_slot(PyObject* value, bool bool_slot) {
  const PyNumberMethods* number = Py_TYPE(value)->tp_as_number;
  if (number == nullptr) return false;
  return bool_slot ? number->nb_bool != nullptr : number->nb_float != nullptr || number->nb_index != nullptr;
}

// The module's class a type text "corvane.X" names, or null when it names none.
PyObject* module_class(std::string_view type) {
  constexpr std::string_view prefix = "corvane.";
  if (!type.starts_with(prefix)) return nullptr;
  const std::string_view name = type.substr(prefix.size());
  const auto classes = class_order();
  if (std::find(classes.begin(), classes.end(), name) == classes.end()) return nullptr;
  return registered_class(name).ptr();
}

// The type text inside "Name[...]", or nothing when `type` is not of that form.
std::optional<std::string_view> inside(std::string_view type, std::string_view name) {
  if (type.size() < name.size() + 2 || !type.starts_with(name) || type[name.size()] != '[' || !type.ends_with("]")) {
    return std::nullopt;
  }
  return type.substr(name.size() + 1, type.size() - name.size() - 2);
}

// "Swap" of a type text "corvane.Swap" naming one of the module's classes, or nothing.
std::optional<std::string_view> class_name(std::string_view type) {
  if (module_class(type) == nullptr) return std::nullopt;
  return type.substr(type.find('.') + 1);
}

// What a list of items of the type text takes, in words.
std::string list_of(std::string_view item) {
  if (item == "float") return "a list of numbers";
  if (item == "int") return "a list of integers";
  if (item == "str") return "a list of str";
  if (const auto name = class_name(item)) return "a list of " + std::string(*name) + " objects";
  return "a list";
}

// What an argument of the type text takes, in words; empty for a type not judged here, whose
// arguments are taken to be right.
std::string what_it_takes(std::string_view type) {
  if (const auto item = inside(type, "List")) return list_of(*item);
  if (const auto inner_type = inside(type, "Optional")) {
    const std::string inner = what_it_takes(*inner_type);
    return inner.empty() ? inner : inner + " or None";
  }
  if (type == "str") return "a str";
  if (type == "dict") return "a dict";
  if (type == "float") return "a number";
  if (type == "int") return "an integer";
  if (type == "bool") return "True or False";
  if (type == "type") return "a class";
  const auto name = class_name(type);
  if (!name) return {};
  // "an XvaConfig": an X before a consonant is read as its letter's name.
  const auto is_vowel = [](char c) { return std::string_view("AEIOUaeiou").find(c) != std::string_view::npos; };
  const bool vowel = is_vowel(name->front()) || (name->front() == 'X' && name->size() > 1 && !is_vowel((*name)[1]));
  return std::string(vowel ? "an " : "a ") + std::string(*name) + " object";
}

bool takes(std::string_view type, PyObject* value, bool convert);

// The first item of a sequence that an item of the type text does not take: its position and
// its type's name, read while the item is held (a sequence other than a list or a tuple may
// make its items as they are read).
std::optional<RefusedItem> refused_item(std::string_view item, PyObject* sequence, bool convert) {
  const auto items = py::reinterpret_steal<py::object>(PySequence_Fast(sequence, ""));
  if (!items) throw py::error_already_set();
  for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(items.ptr()); ++i) {
    PyObject* value = PySequence_Fast_GET_ITEM(items.ptr(), i);
    if (!takes(item, value, convert)) return RefusedItem(i, python_type_name(value));
  }
  return std::nullopt;
}

// Whether pybind11's caster of the type text would take the value, as far as the type shows.
bool takes(std::string_view type, PyObject* value, bool convert) {
  if (const auto inner = inside(type, "Optional")) return value == Py_None || takes(*inner, value, convert);
  if (const auto item = inside(type, "List")) {
    if (!PySequence_Check(value) || PyUnicode_Check(value) || PyBytes_Check(value)) return false;
    return !refused_item(*item, value, convert);
  }
  if (type == "dict") return PyDict_Check(value);
  if (type == "str") return PyUnicode_Check(value) || PyBytes_Check(value) || PyByteArray_Check(value);
  if (type == "float") {
    return PyFloat_Check(value) || (convert && (PyLong_Check(value) || has_number_slot(value, false)));
  }
  if (type == "int") return !PyFloat_Check(value) && (PyLong_Check(value) || (convert && PyIndex_Check(value)));
  if (type == "bool") return PyBool_Check(value) || (convert && (value == Py_None || has_number_slot(value, true)));
  if (type == "type") return PyType_Check(value);
  if (PyObject* cls = module_class(type)) return PyObject_TypeCheck(value, reinterpret_cast<PyTypeObject*>(cls)) != 0;
  return true;
}

// The first item of the wrong kind in a list argument of the type text (an optional list's
// too), or nothing where the type is no list or the value is no sequence.
std::optional<RefusedItem> first_refused_item(std::string_view type, PyObject* value, bool convert) {
  if (const auto inner = inside(type, "Optional")) type = *inner;
  const auto item = inside(type, "List");
  if (!item || !PySequence_Check(value) || PyUnicode_Check(value) || PyBytes_Check(value)) return std::nullopt;
  return refused_item(*item, value, convert);
}

// The refusal's text: `wanted` in words, and the refused item where there is one.
std::string refusal_text(std::string_view function, std::string_view name, std::string_view wanted, PyObject* value,
                         std::optional<RefusedItem> item) {
  std::string message = wrong_argument_message(function, name, wanted, value);
  if (item) message += " (item " + std::to_string(item->first) + " is " + item->second + ")";
  return message;
}

const py::detail::argument_record* argument_record_of(const py::detail::function_record& record,
                                                      std::string_view name) {
  for (const auto& argument : record.args) {
    if (argument.name != nullptr && name == argument.name) return &argument;
  }
  return nullptr;
}

// Whether the function makes its class's objects: __init__, or a __new__ taking the class.
bool makes_objects(const py::detail::function_record& record) {
  return record.is_constructor || std::string_view(record.name) == "__new__";
}

// "NettingSet()" for a constructor, "QuoteStore.value()" for a method, "f()" elsewhere.
std::string callee(const py::detail::function_record& record) {
  std::string owner;
  if (record.scope && PyType_Check(record.scope.ptr())) {
    owner = short_class_name(reinterpret_cast<PyTypeObject*>(record.scope.ptr()));
  }
  if (makes_objects(record) && !owner.empty()) return owner + "()";
  return (owner.empty() ? "" : owner + ".") + std::string(record.name) + "()";
}

// The message naming the argument at fault, or nothing where none can be named. The checks
// run in the order Python's own calls make them: the count and the keywords, each argument
// given, then the arguments missing.
std::optional<std::string> mismatch_message(const py::detail::function_record& record, PyObject* args,
                                            PyObject* kwargs) {
  const Signature signature = parse_signature(record.signature);
  const std::string function = callee(record);
  const std::vector<Parameter>& parameters = signature.parameters;
  // A method's first parameter is the object itself (a __new__'s the class), which the count
  // leaves out.
  const std::size_t self = record.is_method || makes_objects(record) ? 1 : 0;
  std::vector<PyObject*> given(parameters.size(), nullptr);

  const std::size_t positional_count = static_cast<std::size_t>(
      std::count_if(parameters.begin(), parameters.end(), [](const Parameter& p) { return !p.keyword_only; }));
  const std::size_t passed = args == nullptr ? 0 : static_cast<std::size_t>(PyTuple_GET_SIZE(args));
  if (passed > positional_count && !signature.has_args) {
    return function + " takes at most " + std::to_string(positional_count - self) + " positional arguments (" +
           std::to_string(passed - self) + " given)";
  }
  for (std::size_t i = 0; i < std::min(passed, positional_count); ++i) given[i] = PyTuple_GET_ITEM(args, i);

  if (kwargs != nullptr) {
    Py_ssize_t position = 0;
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    while (PyDict_Next(kwargs, &position, &key, &value)) {
      const std::string name = utf8_text(key);
      const auto found = std::find_if(parameters.begin(), parameters.end(),
                                      [&](const Parameter& p) { return p.name == name; });
      if (found == parameters.end()) {
        if (signature.has_kwargs) continue;
        return function + " got an unexpected keyword argument '" + name + "'";
      }
      PyObject*& slot = given[static_cast<std::size_t>(found - parameters.begin())];
      if (slot != nullptr) return function + " got multiple values for argument '" + name + "'";
      slot = value;
    }
  }

  for (std::size_t i = 0; i < parameters.size(); ++i) {
    if (given[i] == nullptr) continue;
    const Parameter& parameter = parameters[i];
    const py::detail::argument_record* argument = argument_record_of(record, parameter.name);
    const bool convert = argument == nullptr || argument->convert;
    // pybind11 refuses None for the object a method is called on, whatever its type.
    const bool refused_none = given[i] == Py_None && argument != nullptr && !argument->none;
    if (!refused_none && takes(parameter.type, given[i], convert)) continue;
    std::string wanted = what_it_takes(parameter.type);
    if (wanted.empty() && refused_none) wanted = i < self ? "an object of its class" : "a value other than None";
    if (wanted.empty()) continue;
    return refusal_text(function, parameter.name, wanted, given[i],
                        first_refused_item(parameter.type, given[i], convert));
  }

  // A method called on its class with nothing to call it on.
  if (self == 1 && !parameters.empty() && given[0] == nullptr) {
    return function + " missing required argument '" + parameters[0].name + "'";
  }
  for (std::size_t i = self; i < parameters.size(); ++i) {
    if (given[i] != nullptr) continue;
    const py::detail::argument_record* argument = argument_record_of(record, parameters[i].name);
    if (argument != nullptr && argument->value) continue;  // has a default
    return function + " missing required argument '" + parameters[i].name + "' (pos " + std::to_string(i + 1 - self) +
           ")";
  }
  return std::nullopt;
}

// The record of the first overload behind `capsule`, or null where it holds none.
const py::detail::function_record* first_overload(PyObject* capsule) {
  const auto record_capsule = py::reinterpret_borrow<py::capsule>(capsule);
  if (!py::detail::is_function_record_capsule(record_capsule)) return nullptr;
  return record_capsule.get_pointer<py::detail::function_record>();
}

// The record of the single overload behind `capsule`, or null: among several overloads, the
// one meant is not known.
const py::detail::function_record* single_overload(PyObject* capsule) {
  const py::detail::function_record* record = first_overload(capsule);
  if (record == nullptr || record->next != nullptr || record->signature == nullptr) return nullptr;
  return record;
}

// The capsule of the function the module's dispatch is running on this thread. Borrowed: the
// function holds it for as long as it runs.
constinit thread_local PyObject* running_capsule = nullptr;

}  // namespace

FunctionCall::FunctionCall(PyObject* capsule) noexcept : outer_(running_capsule) { running_capsule = capsule; }

FunctionCall::~FunctionCall() { running_capsule = outer_; }

std::string running_function() {
  if (running_capsule == nullptr) return {};
  const py::detail::function_record* record = first_overload(running_capsule);
  return record == nullptr ? std::string() : callee(*record);
}

std::string argument_refusal(std::string_view function, std::string_view name, std::string_view type, PyObject* value,
                             std::optional<RefusedItem> item) {
  std::string wanted = what_it_takes(type);
  if (wanted.empty()) wanted = type;
  if (!item) {
    // Going through the list may run the user's code; whatever that raises, the refusal stands
    // without its item.
    try {
      item = first_refused_item(type, value, true);
    } catch (const py::error_already_set&) {
      PyErr_Clear();
    }
  }
  return refusal_text(function, name, wanted, value, item);
}

void name_mismatched_argument(PyObject* capsule, PyObject* args, PyObject* kwargs) {
  if (capsule == nullptr || !PyErr_ExceptionMatches(PyExc_TypeError)) return;
  // pybind11's reads below would take the pending error for their own.
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;
  PyErr_Fetch(&type, &value, &traceback);
  std::optional<std::string> message;
  try {
    // Only pybind11's own answer is replaced: a TypeError raised by the function itself stands.
    if (const py::detail::function_record* record = single_overload(capsule); record != nullptr && value != nullptr) {
      const std::string incompatible = std::string(record->name) + "(): incompatible ";
      const auto text = py::reinterpret_steal<py::object>(PyObject_Str(value));
      if (text && utf8_text(text).starts_with(incompatible)) message = mismatch_message(*record, args, kwargs);
    }
  } catch (const py::error_already_set&) {
    message.reset();  // the original answer stands
  }
  PyErr_Clear();
  if (!message) {
    PyErr_Restore(type, value, traceback);
    return;
  }
  Py_XDECREF(type);
  Py_XDECREF(value);
  Py_XDECREF(traceback);
  PyErr_SetString(PyExc_TypeError, message->c_str());
}

}  // namespace corvane
