// PricingContext.evaluate_script: a ScriptedProduct (or its dict) valued by simulation over
// the context's bootstrapped curves.
#include <pybind11/pybind11.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "context/context_methods.hpp"
#include "lib/error_notes.hpp"
#include "scripting/product/script_valuation.hpp"
#include "scripting/scripted_product_holder.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

constexpr const char* kName = "PricingContext";

// An int as an unsigned 64-bit count; anything else is a TypeError naming the argument,
// and a negative or too large int the interpreter's own OverflowError.
std::uint64_t unsigned_argument(py::handle value, const char* argument) {
  if (!PyLong_Check(value.ptr())) {
    throw py::type_error("argument '" + std::string(argument) + "' must be an int, not " +
                         std::string(Py_TYPE(value.ptr())->tp_name));
  }
  const unsigned long long n = PyLong_AsUnsignedLongLong(value.ptr());
  if (n == static_cast<unsigned long long>(-1) && PyErr_Occurred()) throw py::error_already_set();
  return n;
}

// `name` is set to the product's name as soon as it is read.
py::dict evaluate_product(const PricingContextHolder& self, py::handle script, py::handle n_paths_arg,
                          py::handle seed_arg, std::optional<std::string>& name) {
  const auto access = self.bound.read(kName);
  const std::uint64_t n_paths = unsigned_argument(n_paths_arg, "n_paths");
  const std::uint64_t seed = unsigned_argument(seed_arg, "seed");
  self.require_initialized();
  if (n_paths == 0) throw py::value_error("n_paths must be positive");
  const ScriptedProduct* held = held_scripted_product(script);
  const ScriptedProduct product = held != nullptr ? *held : scripted_product_from_dict(script);
  name = product.name;
  const std::vector<std::pair<std::string, double>> means = evaluate_scripted_product(product, self.inner, n_paths, seed);
  py::dict out;
  for (const auto& [variable, mean] : means) out[py::str(variable)] = py::float_(mean);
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
          "evaluate_script($self, script, n_paths=1000, seed=42)\n--\n\n"
          "Evaluates dated payoff code with native LGM models and bootstrapped context curves.");
}

}  // namespace corvane
