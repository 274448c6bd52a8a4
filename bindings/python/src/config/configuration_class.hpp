// The configuration classes (curve, credit curve, volatility surface and cube, pricer and
// simulation configurations) behave alike: each wraps one core record, read only from
// dicts and JSON files, written back through to_dict, shown as its JSON text. One template
// defines them; a class supplies traits naming its record, class name, what it is (the
// opening of its docstring) and the phrase its messages use. How one is made is said once,
// here, in its docstring and in the refusal of a call of the class.
//
//   struct CurveConfigurationTraits { using Record = CurveConfiguration; static constexpr const char* name = "CurveConfiguration"; ... };
//   ConfigurationClass<CurveConfigurationTraits>::build(scope);
#pragma once

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <string>
#include <utility>
#include <vector>

#include "config/configuration_holder.hpp"
#include "enums/enum_class.hpp"
#include "conv/dict_bridge.hpp"
#include "conv/record_conversion.hpp"
#include "conv/text_argument.hpp"
#include "lib/loader_made_class.hpp"
#include "utils/json_text.hpp"

namespace corvane {

namespace py = pybind11;

// A generic JSON value as a list of records: an array is read element by element, an
// object whose only member is an array ({"curve_specs": [...]}, any name) is that array,
// anything else is one record. The first element that fails fails the whole list with
// "invalid {phrase}: {reader message}"; once all are read, the keys they passed over are
// warned of, a key that several records carry once.
template <class Record>
std::vector<Record> list_from_value(const JsonNode& value, std::string_view phrase) {
  using Kind = JsonNode::Kind;
  const JsonNode* elements = nullptr;
  if (value.kind == Kind::Array) {
    elements = &value;
  } else if (value.kind == Kind::Object && value.items.size() == 1 && value.items[0].kind == Kind::Array) {
    elements = &value.items[0];
  }
  IgnoredKeys ignored;
  const auto read_one = [&](const JsonNode& element) {
    const RecordDocument document = RecordDocument::from_json_value(element);
    Record record = read_document<Record>(document);
    ignored.add_all(document.ignored_keys());
    return record;
  };
  std::vector<Record> records;
  try {
    if (elements == nullptr) {
      records.push_back(read_one(value));
    } else {
      records.reserve(elements->items.size());
      for (const auto& element : elements->items) records.push_back(read_one(element));
    }
  } catch (const CvError& e) {
    throw invalid_record_error(phrase, e);
  }
  warn_ignored_keys(ignored, phrase);
  return records;
}

template <class Traits>
class ConfigurationClass {
 public:
  using Holder = ConfigurationHolder<Traits>;
  using Record = typename Traits::Record;

  static void build(py::module_& scope) {
    py::options options;
    options.disable_function_signatures();
    py::class_<Holder> cls(scope, Traits::name, LoaderMadeClass<Making>::class_doc().c_str(), py::is_final());
    LoaderMadeClass<Making>::refuse_calls(cls);  // made only by the three loaders
    forbid_weak_references(cls);
    cls.def_static(
        "from_dict",
        [](py::handle obj) { return Holder{from_py_argument<Record>(obj, Traits::phrase, callee("from_dict"))}; },
        py::arg("obj"),
        "from_dict(obj)\n--\n\nBuilds a single configuration from a dict.");
    cls.def_static(
        "from_dict_list",
        [](py::handle obj) {
          return wrap(list_from_value<Record>(
              record_argument_json(obj, Traits::phrase, callee("from_dict_list"), RecordForm::ListOrDict),
              Traits::phrase));
        },
        py::arg("obj"), "from_dict_list(obj)\n--\n\nBuilds configurations from a list, single dict, or wrapped list.");
    cls.def_static(
        "from_json",
        [](const TextArgument& path) {
          return wrap(list_from_value<Record>(json_file_value(path.text, Traits::phrase), Traits::phrase));
        },
        py::arg("path"),
        "from_json(path)\n--\n\nLoads configurations from a JSON file. Accepts a list, a\nsingle object, or an object "
        "wrapping a single list (e.g.\n`{\"curve_specs\": [...]}`). Always returns a list.");
    cls.def(
        "to_dict",
        [](const Holder& self) {
          try {
            return python_from_json(write_json(self.value));
          } catch (const std::exception& e) {
            throw CorvaneError::new_err(std::string("cannot serialize ") + Traits::phrase + ": " + e.what());
          }
        },
        "to_dict(self)\n--\n\nReturns the configuration as a dict.");
    cls.def("__repr__", [](const Holder& self) {
      std::string text;
      try {
        text = json_dump(write_json(self.value));
      } catch (const std::exception&) {
        text.clear();  // a record that cannot be written still has a repr
      }
      return std::string(Traits::name) + "(" + text + ")";
    });
  }

 private:
  struct Making {
    static constexpr const char* name = Traits::name;
    static constexpr const char* summary = Traits::summary;
    static constexpr bool writes_back = true;
    // "make one from a dict with CurveConfiguration.from_dict(obj), or a list ...".
    static std::string how_made(const char* gap) {
      const std::string name = Traits::name;
      return "make one from a dict with" + (gap + name) + ".from_dict(obj), or a list from a JSON file with" +
             (gap + name) + ".from_json(path) or from a list of dicts with" + (gap + name) + ".from_dict_list(obj)";
    }
  };

  // "CurveConfiguration.from_dict()", as an argument's refusal names the call.
  static std::string callee(const char* method) { return std::string(Traits::name) + "." + method + "()"; }

  static py::list wrap(std::vector<Record> records) {
    py::list out;
    for (Record& record : records) out.append(py::cast(Holder{std::move(record)}));
    return out;
  }
};

}  // namespace corvane
