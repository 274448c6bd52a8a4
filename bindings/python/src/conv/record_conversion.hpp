// Reading records from Python: from a dict (or any plain data holding the module's own
// objects) and from a JSON file, both through the one record reader of the core, so the
// same record reads the same way from either, with the same keys and messages. A key that a
// record skipping unknown keys passed over is reported as a UserWarning once the read has
// succeeded, the same from a dict and from a file.
//
//   auto rates = from_py<std::vector<FxRateRecord>>(obj, "fx rates");       // "invalid fx rates: ..."
//   auto store = from_json_file<QuoteStoreRecords>(path, "quotes");        // "cannot read quotes file '...': ..."
#pragma once

#include <pybind11/pytypes.h>

#include <string>
#include <string_view>

#include "conv/corvane_error.hpp"
#include "utils/cv_error.hpp"
#include "utils/json_text.hpp"
#include "utils/record_reader.hpp"

namespace corvane {

// "invalid {what}: {message}" for a value read from Python data.
[[nodiscard]] CorvaneError invalid_record_error(std::string_view what, const CvError& error);
// "invalid {what} in '{path}': {message}" for a file's content.
[[nodiscard]] CorvaneError invalid_file_error(std::string_view what, std::string_view path, const CvError& error);

// The object normalised by record_input and read by the dict bridge, for callers that take
// any JSON value (configuration lists). A bridge failure, or an exception raised by the
// caller's code while the objects are read, is "invalid {what}: {message}"; a CorvaneError,
// an interrupt or an internal fault passes through.
JsonNode record_json(pybind11::handle obj, std::string_view what);

// What a reading method takes as its argument `obj`.
enum class RecordForm {
  Dict,        // one record: a dict (another mapping, a dataclass instance)
  List,        // a list of records
  ListOrDict,  // either
};

// record_json for the argument `obj` of the method `callee` ("CsaTerms.from_dict()"): a value
// of another form than `form` once normalised is refused naming the argument and what it
// takes, "invalid {what}: {callee}: argument 'obj' must be a dict, not NoneType" ("a list of
// dicts", "a list of dicts or a dict"), rather than with the reader's account of the value
// ("invalid type: null, expected struct CsaTerms").
JsonNode record_argument_json(pybind11::handle obj, std::string_view what, std::string_view callee,
                              RecordForm form = RecordForm::Dict);

// The same refusal alone, for a method that reads `obj` by other means afterwards.
void require_record_argument(pybind11::handle obj, std::string_view what, std::string_view callee,
                             RecordForm form = RecordForm::Dict);

// The whole file parsed as one JSON value. Unreadable: "cannot read {what} file '{path}':
// {reason}"; not one JSON document: "invalid {what} in '{path}': {message at line L column C}".
JsonNode json_file_value(const std::string& path, std::string_view what);

// The file's whole text (checked to be a readable plain file of valid UTF-8).
std::string json_file_text(const std::string& path, std::string_view what);

// "{what}: unknown key '{key}' in {record} is ignored", then " ({n} times)" for a key that
// several records carried, then "; did you mean '{closest}'?" for a likely misspelling.
std::string ignored_key_message(std::string_view what, const IgnoredKeys::Key& key);

// One UserWarning with the text, pointing at the caller's line. A warning filter that turns
// warnings into errors makes this throw pybind11::error_already_set: call it before anything
// is built from the record warned of.
void warn_user(std::string message);

// One UserWarning per ignored key, in the order the keys were met (warn_user).
void warn_ignored_keys(const IgnoredKeys& ignored, std::string_view what);

// The record read from a parsed document, warning of the keys it passed over.
template <class T>
T read_warning_of_ignored_keys(const RecordDocument& document, std::string_view what) {
  T record = read_document<T>(document);
  warn_ignored_keys(document.ignored_keys(), what);
  return record;
}

// The record read from Python data once normalised (record_json), warning of the keys it
// passed over; the reader's refusal is "invalid {what}: {message}".
template <class T>
T read_python_record(JsonNode value, std::string_view what) {
  try {
    return read_warning_of_ignored_keys<T>(RecordDocument::from_python(std::move(value)), what);
  } catch (const CvError& e) {
    throw invalid_record_error(what, e);
  }
}

template <class T>
T from_py(pybind11::handle obj, std::string_view what) {
  return read_python_record<T>(record_json(obj, what), what);
}

// from_py for the argument `obj` of `callee`, refused as record_argument_json says.
template <class T>
T from_py_argument(pybind11::handle obj, std::string_view what, std::string_view callee,
                   RecordForm form = RecordForm::Dict) {
  return read_python_record<T>(record_argument_json(obj, what, callee, form), what);
}

template <class T>
T from_json_file(const std::string& path, std::string_view what) {
  const std::string text = json_file_text(path, what);
  try {
    return read_warning_of_ignored_keys<T>(RecordDocument::from_json_text(text), what);
  } catch (const CvError& e) {
    throw invalid_file_error(what, path, e);
  }
}

}  // namespace corvane
