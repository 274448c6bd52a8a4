/*
 * Turns the Python items of a requests argument into core Request values: request_items splits the
 * sequence into objects, and extract_requests maps each one by its position in the Python
 * enumeration class.
 */
#include "conv/extract_requests.hpp"

#include <pybind11/pybind11.h>

#include "conv/corvane_error.hpp"
#include "conv/owned_items.hpp"
#include "conv/python_text.hpp"
#include "enums/enum_traits.hpp"
#include "lib/argument_error.hpp"

namespace py = pybind11;

namespace corvane {

std::vector<Request> extract_requests(const std::vector<py::object>& items) {
  using RequestClass = EnumClass<RequestTraits>;
  std::vector<Request> requests;
  requests.reserve(items.size());
  for (const py::object& item : items) {
    std::optional<std::size_t> position = RequestClass::position_of(item);
    // A str is parsed into the enumeration object first and then looked up as one, so "npv" and
    // the object it stands for end at the same position.
    if (!position && PyUnicode_Check(item.ptr())) position = RequestClass::position_of(RequestClass::parse(item));
    if (!position) {
      throw CorvaneError::new_err("invalid request: expected a Request enum or string, got " + python_type_name(item));
    }
    requests.push_back(RequestClass::to_core(*position));
  }
  return requests;
}

std::vector<py::object> request_items(py::handle requests) {
  if (PyUnicode_Check(requests.ptr()) || !PySequence_Check(requests.ptr())) {
    throw argument_error_in_words("requests", requests, "a list of Request values or their names");
  }
  return sequence_items(requests);
}

}  // namespace corvane
