// InternalFault: a broken internal invariant. It is not a CvError: callers are never
// meant to reach one, and at the Python edge it becomes the panic exception (derived
// from BaseException), so `except Exception` does not swallow it.
//
//   if (mark > len) throw InternalFault("mark " + std::to_string(mark) + " exceeds len " + ...);
#pragma once

#include <stdexcept>
#include <string>

namespace corvane {

class InternalFault : public std::logic_error {
 public:
  explicit InternalFault(const std::string& what) : std::logic_error(what) {}
  explicit InternalFault(const char* what) : std::logic_error(what) {}
};

}  // namespace corvane
