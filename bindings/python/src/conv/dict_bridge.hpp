// The dict bridge: moves plain Python data (dicts, lists, str, numbers, None) to and from
// the library's JSON tree, so a record given as a dict is read by exactly the reader that
// reads its JSON file, with the same keys and messages.
//
//   JsonNode value = json_from_python(record_input(obj));
#pragma once

#include <pybind11/pytypes.h>

#include <exception>
#include <string>

#include "utils/json_text.hpp"

namespace corvane {

// Containers nested deeper than the record reader takes (kMaxJsonDepth) are refused, so a
// deeply nested or self-containing dict or list ends in the reader's own "recursion limit
// exceeded" instead of exhausting the stack.

// The most values (containers and scalars) one record may hold. Python objects can share a
// container many times over (a list holding the same dict at every level), so a record
// can stand for more values than memory holds; reading stops here with an error instead.
inline constexpr long long kMaxRecordValues = 1'000'000;

// The error for a record over kMaxRecordValues.
std::string too_many_values_message();

// A value the bridge cannot read; the message is one of the bridge's own texts.
class DictBridgeError : public std::exception {
 public:
  explicit DictBridgeError(std::string message) : message_(std::move(message)) {}
  const std::string& message() const noexcept { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// Reads Python data: a dict or other mapping (str keys) as an object in its iteration
// order, a list, tuple or other sequence as an array, a set as an array in ascending
// order (its own order would vary between processes), str, bool, int, float and None, and
// another library's number (numpy's int64 or float32, Decimal) as Python's own: a
// numbers.Integral as operator.index gives it, any other number that is not complex as
// float() does. An int beyond 64 bits is a float that keeps its digits (JsonNode::text). Text
// with a lone surrogate is read in its escaped spelling (see utf8_text), and a NaN or an
// infinity is passed on for the record reader to refuse where it stands. Throws
// DictBridgeError; a value it cannot read (numpy's bool among them: a flag is True or False)
// is named by its key path, as the record reader names a value ("field `quotes[2].mid`:
// unsupported type complex").
JsonNode json_from_python(pybind11::handle value);

// Whether json_from_python reads `value` (plain data, as record_input leaves it) as a JSON
// object (a dict or another mapping), and whether as an array (a list, tuple, set or other
// sequence; not text). Either may run a class's __instancecheck__, whose error is raised.
bool reads_as_object(pybind11::handle value);
bool reads_as_array(pybind11::handle value);

// Writes a JSON value as plain Python data: objects become dicts in key order.
pybind11::object python_from_json(const JsonNode& value);

}  // namespace corvane
