// Notes on failures: a call that works through a book (PricingContext.evaluate, run_xva,
// evaluate_script) says which trade it was on when it failed. The exception keeps its class
// and text, which users and tests match on, and gains one note (BaseException.add_note),
// which the traceback shows under the message: "while evaluating trade 'SOFR-10Y'".
// Only an Exception gets a note: the panic exception of a broken invariant, an interrupt
// or a SystemExit reach Python as they are.
//
//   return call_noting_failure([&] { return price(trade); },
//                              [&] { return "while evaluating trade '" + identifier + "'"; });
#pragma once

#include <pybind11/pybind11.h>

#include <functional>
#include <string>
#include <utility>

namespace corvane {

// Inside a catch block: the exception being handled as the Python exception it becomes (a
// C++ one through the module's error translation), with `note()` added when it is an
// Exception, thrown as pybind11::error_already_set. `note` runs only then, with no Python
// error pending; when it fails or gives an empty text (nothing known to name yet), the
// exception goes on without a note.
[[noreturn]] void rethrow_noted(const std::function<std::string()>& note);

// Adds `note` to the Python error now set, when it is an Exception, and leaves it set.
void note_raised_error(const std::string& note);

// body(), or its failure rethrown by rethrow_noted.
template <class Body, class Note>
decltype(auto) call_noting_failure(Body&& body, Note&& note) {
  try {
    return std::forward<Body>(body)();
  } catch (...) {
    rethrow_noted(std::forward<Note>(note));
  }
}

}  // namespace corvane
