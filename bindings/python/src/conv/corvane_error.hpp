// CorvaneError: the Python exception that carries every library failure. On the C++ side
// it is a throwable error value holding only its message; the module's exception
// translator raises it as the Python class when it crosses into the interpreter, so
// `str(exc)` is the message and `exc.args` holds it alone.
//
//   catch (const CvError& e) { throw cv_err(e); }   // message = e.text(), context prefixes kept
#pragma once

#include <Python.h>

#include <exception>
#include <string>

namespace corvane {

class CvError;
class DictBridgeError;

class CorvaneError : public std::exception {
 public:
  [[nodiscard]] static CorvaneError new_err(std::string message);

  const std::string& message() const noexcept { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }
  // Sets this error as the interpreter's current exception.
  void restore() const;

 private:
  explicit CorvaneError(std::string message) : message_(std::move(message)) {}

  std::string message_;
};

// The core error as a CorvaneError with exactly its display text.
[[nodiscard]] CorvaneError cv_err(const CvError& error);
// A dict bridge failure as a CorvaneError with exactly its message.
[[nodiscard]] CorvaneError cv_err(const DictBridgeError& error);

// The process-wide CorvaneError class (a borrowed reference), created on the first call.
// Must be called with the interpreter lock held.
PyObject* corvane_error_type();

}  // namespace corvane
