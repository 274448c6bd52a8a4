// Notes on Python exceptions: a line of help added to an exception's notes
// (BaseException.add_note, printed under the message in a traceback) as it leaves a binding,
// its type and message left as the module's error translation makes them.
//
//   try { return Calendar::parse(text); } catch (const CvError&) { throw_with_note(std::current_exception(), note); }
#pragma once

#include <exception>
#include <string_view>

namespace corvane {

// Raises what `error` becomes in Python (a CvError its CorvaneError, a Python error itself)
// with `note` added to its notes.
[[noreturn]] void throw_with_note(std::exception_ptr error, std::string_view note);

}  // namespace corvane
