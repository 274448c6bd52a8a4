#include "conv/record_conversion.hpp"

#include <pybind11/pybind11.h>

#include "conv/dict_bridge.hpp"
#include "conv/python_text.hpp"
#include "conv/record_input.hpp"
#include "conv/text_file.hpp"
#include "lib/argument_error.hpp"
#include "utils/json_text.hpp"

namespace corvane {
namespace {

// The reader's own message: a Deserialization error is the reader speaking ("missing field
// `rate`"), any other error was raised by the record type itself and keeps its full text.
std::string reader_message(const CvError& error) {
  return error.kind() == CvErrorKind::Deserialization ? error.detail() : error.text();
}

// "invalid {what}: {message}".
CorvaneError invalid_input_error(std::string_view what, std::string_view message) {
  std::string text = "invalid ";
  text.append(what).append(": ").append(message);
  return CorvaneError::new_err(std::move(text));
}

// record_input of the caller's object. The caller's own code failing while its objects are
// read (a __class__ property, a dataclass field, a key's __hash__) makes the record invalid;
// the module's own errors, interrupts and internal faults pass through.
pybind11::object normalised(pybind11::handle obj, std::string_view what) {
  try {
    return record_input(obj);
  } catch (const DictBridgeError& e) {
    throw invalid_input_error(what, e.message());
  } catch (const pybind11::error_already_set& e) {
    if (!e.matches(PyExc_Exception) || e.matches(corvane_error_type())) throw;
    throw invalid_input_error(what, python_error_text(e));
  }
}

JsonNode read_plain(pybind11::handle plain, std::string_view what) {
  try {
    return json_from_python(plain);
  } catch (const DictBridgeError& e) {
    throw invalid_input_error(what, e.message());
  }
}

// Refuses `obj` (normalised to `plain`) as record_argument_json says.
void require_form(pybind11::handle plain, pybind11::handle obj, std::string_view what, std::string_view callee,
                  RecordForm form) {
  bool taken = false;
  try {
    taken = (form != RecordForm::List && reads_as_object(plain)) || (form != RecordForm::Dict && reads_as_array(plain));
  } catch (const pybind11::error_already_set& e) {
    if (!e.matches(PyExc_Exception) || e.matches(corvane_error_type())) throw;
    throw invalid_input_error(what, python_error_text(e));
  }
  if (taken) return;
  const char* wanted = form == RecordForm::Dict   ? "a dict"
                       : form == RecordForm::List ? "a list of dicts"
                                                  : "a list of dicts or a dict";
  // A CorvaneError as every other record that does not read, so that a caller who reads records
  // from data catches them all alike; its text says which argument and what it takes.
  throw invalid_input_error(what, wrong_argument_message(callee, "obj", wanted, obj));
}

}  // namespace

CorvaneError invalid_record_error(std::string_view what, const CvError& error) {
  return invalid_input_error(what, reader_message(error));
}

CorvaneError invalid_file_error(std::string_view what, std::string_view path, const CvError& error) {
  std::string message = "invalid ";
  message.append(what).append(" in '").append(path).append("': ").append(reader_message(error));
  return CorvaneError::new_err(std::move(message));
}

JsonNode record_json(pybind11::handle obj, std::string_view what) { return read_plain(normalised(obj, what), what); }

JsonNode record_argument_json(pybind11::handle obj, std::string_view what, std::string_view callee, RecordForm form) {
  const pybind11::object plain = normalised(obj, what);
  require_form(plain, obj, what, callee, form);
  return read_plain(plain, what);
}

void require_record_argument(pybind11::handle obj, std::string_view what, std::string_view callee, RecordForm form) {
  require_form(normalised(obj, what), obj, what, callee, form);
}

std::string json_file_text(const std::string& path, std::string_view what) {
  try {
    return read_text_file(path);
  } catch (const TextFileError& e) {
    std::string message = "cannot read ";
    message.append(what).append(" file '").append(path).append("': ").append(e.message());
    throw CorvaneError::new_err(std::move(message));
  }
}

std::string ignored_key_message(std::string_view what, const IgnoredKeys::Key& key) {
  std::string text(what);
  text.append(": unknown key '").append(key.key).append("' in ").append(key.record).append(" is ignored");
  if (key.count > 1) text.append(" (").append(std::to_string(key.count)).append(" times)");
  if (key.closest) text.append("; did you mean '").append(*key.closest).append("'?");
  return text;
}

void warn_user(std::string message) {
  // The warning takes a C string: a NUL inside the text (a key may hold one) would cut it short.
  for (std::size_t at = message.find('\0'); at != std::string::npos; at = message.find('\0', at + 4)) {
    message.replace(at, 1, "\\x00");
  }
  // Level 1: the warning points at the caller's line that read the record.
  if (PyErr_WarnEx(PyExc_UserWarning, message.c_str(), 1) != 0) throw pybind11::error_already_set();
}

void warn_ignored_keys(const IgnoredKeys& ignored, std::string_view what) {
  for (const IgnoredKeys::Key& key : ignored.keys()) warn_user(ignored_key_message(what, key));
}

JsonNode json_file_value(const std::string& path, std::string_view what) {
  const std::string text = json_file_text(path, what);
  try {
    return parse_json_text(text);
  } catch (const CvError& e) {
    throw invalid_file_error(what, path, e);
  }
}

}  // namespace corvane
