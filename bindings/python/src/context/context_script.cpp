// PricingContext.evaluate_script: a ScriptedProduct (or its dict) valued by simulation over
// the context's bootstrapped curves.
#include <pybind11/pybind11.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "context/context_methods.hpp"
#include "conv/python_text.hpp"
#include "lib/error_notes.hpp"
#include "scripting/product/script_valuation.hpp"
#include "scripting/scripted_product_holder.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

constexpr const char* kName = "PricingContext";
constexpr const char* kPathsNotPositive = "n_paths must be positive";

// An integer argument as an unsigned 64-bit number, or what keeps it from being one: any
// integer Python can index with (an int, numpy's int64), as operator.index reads it, but a
// truth value, which Python indexes as 0 or 1: True paths or a False seed is a slip, refused
// as a record refuses it. Anything else is a TypeError naming the argument, raised when it
// is read; a value out of range is judged with the other values (in_range), after the
// context's own check.
struct IntArgument {
  std::uint64_t value = 0;
  bool negative = false;
  bool beyond_64_bits = false;
};

IntArgument int_argument(py::handle argument_value, const char* argument) {
  if (!PyIndex_Check(argument_value.ptr()) || is_truth_value(argument_value)) {
    throw py::type_error("argument '" + std::string(argument) + "' must be an integer, not " +
                         std::string(Py_TYPE(argument_value.ptr())->tp_name));
  }
  const py::object value = py::reinterpret_steal<py::object>(PyNumber_Index(argument_value.ptr()));
  if (!value) throw py::error_already_set();
  int overflow = 0;
  const long long signed_value = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
  if (signed_value == -1 && PyErr_Occurred()) throw py::error_already_set();
  if (overflow < 0 || (overflow == 0 && signed_value < 0)) return {0, true, false};
  if (overflow == 0) return {static_cast<std::uint64_t>(signed_value), false, false};
  const unsigned long long n = PyLong_AsUnsignedLongLong(value.ptr());
  if (n == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
    PyErr_Clear();
    return {0, false, true};
  }
  return {n, false, false};
}

// A negative int is the ValueError `negative`, one beyond 64 bits "{argument} must be below
// 2**64": bad values of a typed argument, as n_paths=0 is, rather than the interpreter's
// OverflowError of an unsigned conversion.
std::uint64_t in_range(const IntArgument& read, const char* argument, const char* negative) {
  if (read.negative) throw py::value_error(negative);
  if (read.beyond_64_bits) throw py::value_error(std::string(argument) + " must be below 2**64");
  return read.value;
}

// `name` is set to the product's name as soon as it is read.
py::dict evaluate_product(const PricingContextHolder& self, py::handle script, py::handle n_paths_arg,
                          py::handle seed_arg, std::optional<std::string>& name) {
  const auto access = self.bound.read(kName);
  const IntArgument paths_read = int_argument(n_paths_arg, "n_paths");
  const IntArgument seed_read = int_argument(seed_arg, "seed");
  self.require_initialized();
  const std::uint64_t n_paths = in_range(paths_read, "n_paths", kPathsNotPositive);
  if (n_paths == 0) throw py::value_error(kPathsNotPositive);
  const std::uint64_t seed = in_range(seed_read, "seed", "seed must not be negative");
  const ScriptedProduct* held = held_scripted_product(script);
  const ScriptedProduct product = held != nullptr ? *held : scripted_product_from_dict(script);
  name = product.name;
  const ScriptValuation valuation = evaluate_scripted_product(product, self.inner, n_paths, seed);
  const std::string drawn = drawn_paths_text(valuation, n_paths);
  if (!drawn.empty()) {
    const std::string warning = "script '" + product.name + "': " + drawn;
    if (PyErr_WarnEx(PyExc_RuntimeWarning, warning.c_str(), 1) != 0) throw py::error_already_set();
  }
  py::dict out;
  for (const auto& [variable, mean] : valuation.means) out[py::str(variable)] = py::float_(mean);
  return out;
}

// A failure names the product: a book's scripts fail with the engine's messages. A
// ScriptedProduct is known by its name from the start, a dict once it has been read.
py::dict evaluate_script(const PricingContextHolder& self, py::handle script, py::handle n_paths_arg,
                         py::handle seed_arg) {
  std::optional<std::string> name;
  if (const ScriptedProduct* held = held_scripted_product(script)) name = held->name;
  return call_noting_failure([&] { return evaluate_product(self, script, n_paths_arg, seed_arg, name); },
                             [&] { return name ? "while evaluating script '" + *name + "'" : std::string(); });
}

}  // namespace

void add_evaluate_script_method(py::class_<PricingContextHolder>& cls) {
  cls.def("evaluate_script", &evaluate_script, py::arg("script"), py::arg("n_paths") = 1000, py::arg("seed") = 42,
          "evaluate_script(self, script, n_paths=1000, seed=42)\n--\n\n"
          "Evaluates dated payoff code with native LGM models and bootstrapped context curves.");
}

}  // namespace corvane
