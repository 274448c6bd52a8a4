#include "conv/owned_items.hpp"

#include <pybind11/pybind11.h>

namespace py = pybind11;

namespace corvane {
namespace {

// Copies the storage of a list or tuple; runs no Python code, so nothing changes meanwhile.
std::vector<py::object> copy_fast_sequence(PyObject* sequence) {
  const Py_ssize_t size = PySequence_Fast_GET_SIZE(sequence);
  std::vector<py::object> items;
  items.reserve(static_cast<std::size_t>(size));
  for (Py_ssize_t i = 0; i < size; ++i) {
    items.push_back(py::reinterpret_borrow<py::object>(PySequence_Fast_GET_ITEM(sequence, i)));
  }
  return items;
}

}  // namespace

OwnedPairs dict_items(py::handle dict) {
  OwnedPairs items;
  items.reserve(static_cast<std::size_t>(PyDict_GET_SIZE(dict.ptr())));
  // PyDict_Next runs no Python code, so the dict stays as it is for the whole copy.
  Py_ssize_t position = 0;
  PyObject* key = nullptr;
  PyObject* value = nullptr;
  while (PyDict_Next(dict.ptr(), &position, &key, &value)) {
    items.emplace_back(py::reinterpret_borrow<py::object>(key), py::reinterpret_borrow<py::object>(value));
  }
  return items;
}

std::vector<py::object> sequence_items(py::handle sequence) {
  if (PyList_Check(sequence.ptr()) || PyTuple_Check(sequence.ptr())) return copy_fast_sequence(sequence.ptr());
  // Any other sequence is iterated: list() would first trust its __len__, and a sequence that
  // claims a huge length would fail the allocation instead of being read.
  const auto iterator = py::reinterpret_steal<py::object>(PyObject_GetIter(sequence.ptr()));
  if (!iterator) throw py::error_already_set();
  std::vector<py::object> items;
  while (PyObject* item = PyIter_Next(iterator.ptr())) items.push_back(py::reinterpret_steal<py::object>(item));
  if (PyErr_Occurred()) throw py::error_already_set();
  return items;
}

}  // namespace corvane
