/*
 * Builds the TypeErrors for argument readers to throw, with the function named by
 * running_function(), so outside a dispatched call the message starts at "argument".
 */
#include "lib/argument_error.hpp"

#include <optional>

#include "lib/argument_mismatch.hpp"

namespace py = pybind11;

namespace corvane {

py::type_error argument_error(std::string_view name, py::handle value, std::string_view type) {
  // With nullopt, argument_refusal searches a list value itself, reading it again.
  return py::type_error(argument_refusal(running_function(), name, type, value.ptr(), std::nullopt));
}

py::type_error argument_item_error(std::string_view name, py::handle value, std::string_view type,
                                   std::size_t position, py::handle item) {
  // Positions count from zero: the second item is "item 1".
  const RefusedItem refused(static_cast<Py_ssize_t>(position), python_type_name(item));
  return py::type_error(argument_refusal(running_function(), name, type, value.ptr(), refused));
}

py::type_error argument_error_in_words(std::string_view name, py::handle value, std::string_view wanted) {
  return py::type_error(wrong_argument_message(running_function(), name, wanted, value));
}

}  // namespace corvane
