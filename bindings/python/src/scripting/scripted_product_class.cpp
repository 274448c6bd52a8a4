// ScriptedProduct: made only from dicts and JSON files, checked when made, written back by
// to_dict; PricingContext.evaluate_script values it.
#include <pybind11/pybind11.h>

#include <string>

#include "conv/corvane_error.hpp"
#include "conv/dict_bridge.hpp"
#include "conv/record_conversion.hpp"
#include "conv/text_argument.hpp"
#include "enums/enum_class.hpp"
#include "lib/loader_made_class.hpp"
#include "scripting/scripted_product_holder.hpp"
#include "utils/utf8.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

// Binds the Python class ScriptedProduct to a ScriptedProductHolder and gives C++ callers two ways
// to reach the same record. Both loaders follow one path: the record is read from a dict or a JSON
// file, passes validate, and only then goes into a holder. Nothing bound here changes a holder
// afterwards, so the check is not repeated when the object is used. to_dict runs the other way,
// writing the record as JSON and turning that into Python objects.
constexpr const char* kPhrase = "scripted product";

struct ScriptedProductMaking {
  static constexpr const char* name = "ScriptedProduct";
  static constexpr const char* summary = "Dated payoff code evaluated inside an initialized pricing context.";
  static constexpr bool writes_back = true;
  static std::string how_made(const char* gap) { return made_from_dict_or_json_file(name, gap); }
};

// The record's own checks, with the two about its shape as ValueError.
void validate(const ScriptedProduct& product) {
  // Only the InvalidValue kind becomes a ValueError, and it carries the detail text alone. The
  // bare throw passes any other kind on as the same exception object, so a parser error keeps its
  // type and message.
  try {
    product.validate();
  } catch (const CvError& e) {
    if (e.kind() == CvErrorKind::InvalidValue) throw py::value_error(e.detail());
    throw;
  }
}

}  // namespace

// The pointer leads into the holder owned by the Python object, so it is good only while the
// caller keeps that object alive.
const ScriptedProduct* held_scripted_product(py::handle object) {
  if (!py::isinstance<ScriptedProductHolder>(object)) return nullptr;
  return &object.cast<const ScriptedProductHolder&>().value;
}

ScriptedProduct scripted_product_from_dict(py::handle object) {
  ScriptedProduct product = from_py<ScriptedProduct>(object, kPhrase);
  validate(product);
  return product;
}

void register_scripted_product(py::module_& scope) {
  // The docstrings below begin with their own signature and a "--" line, which Python reads as the
  // text signature. A signature generated by pybind11 would come before it and hide it. The
  // setting lasts as long as this object, so it must outlive the definitions.
  py::options options;
  options.disable_function_signatures();
  py::class_<ScriptedProductHolder> cls(scope, ScriptedProductMaking::name,
                                        LoaderMadeClass<ScriptedProductMaking>::class_doc().c_str(), py::is_final());
  LoaderMadeClass<ScriptedProductMaking>::refuse_calls(cls);
  forbid_weak_references(cls);
  cls.def_static(
      "from_dict",
      [](py::handle obj) {
        // This check belongs to the Python call and is given its name for the message. C++ callers
        // of scripted_product_from_dict do not pass through it.
        require_record_argument(obj, kPhrase, "ScriptedProduct.from_dict()");
        return ScriptedProductHolder{scripted_product_from_dict(obj)};
      },
      py::arg("obj"),
      "from_dict(obj)\n--\n\nBuilds a script from events [{date, code}], currency, and optional model assignments.");
  cls.def_static(
      "from_json",
      [](const TextArgument& path) {
        ScriptedProduct product = from_json_file<ScriptedProduct>(path.text, kPhrase);
        validate(product);
        return ScriptedProductHolder{std::move(product)};
      },
      py::arg("path"), "from_json(path)\n--\n\nLoads the same script schema from a JSON file.");
  cls.def(
      "to_dict",
      [](const ScriptedProductHolder& self) {
        // error_already_set is itself a std::exception, so its handler must come first. With the
        // order reversed, a Python exception raised during the conversion would turn into a
        // CorvaneError and lose its type.
        try {
          return python_from_json(write_json(self.value));
        } catch (const py::error_already_set&) {
          throw;
        } catch (const std::exception& e) {
          throw CorvaneError::new_err(e.what());
        }
      },
      "to_dict(self)\n--\n\nReturns the scripted product as a dict: its name, events, currency, discount index, "
      "result variable and native model schemas.");
  cls.def_property_readonly(
      "name", [](const ScriptedProductHolder& self) { return self.value.name; }, "Product name.");
  cls.def_property_readonly(
      "identifier", [](const ScriptedProductHolder& self) { return self.value.name; },
      "Product identifier (an alias for name).");
  // Events appear as a count, so a product with three events ends in "events=3)" and its payoff
  // code stays out of the text.
  cls.def("__repr__", [](const ScriptedProductHolder& self) {
    return "ScriptedProduct(name=" + debug_quoted(self.value.name) + ", events=" +
           std::to_string(self.value.events.size()) + ")";
  });
}

}  // namespace corvane
