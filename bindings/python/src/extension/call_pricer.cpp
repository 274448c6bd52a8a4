/*
 * Runs a Python pricer's `evaluate` and checks what comes back. The requests become a fresh list
 * of Python enum members in their given order, and the result is handed on only after its type and
 * then its numbers have been checked.
 */
#include "extension/call_pricer.hpp"

#include <pybind11/pybind11.h>

#include "conv/corvane_error.hpp"
#include "enums/enum_traits.hpp"
#include "extension/pricer_registry.hpp"
#include "results/evaluation_results_holder.hpp"

namespace py = pybind11;

namespace corvane {

py::object call_pricer(py::handle pricer, py::handle trade, std::span<const Request> requests, py::handle context) {
  py::list members;
  for (const Request request : requests) members.append(EnumClass<RequestTraits>::from_core(request));
  py::object result = pricer.attr("evaluate")(trade, members, context);
  if (!is_evaluation_results(result)) {
    throw CorvaneError::new_err(python_class_name(py::type::handle_of(pricer)) +
                                ".evaluate must return EvaluationResults, got " +
                                python_class_name(py::type::handle_of(result)));
  }
  // The cast relies on the type check above, so the two must stay in this order.
  result.cast<const EvaluationResultsHolder&>().require_finite();
  return result;
}

}  // namespace corvane
