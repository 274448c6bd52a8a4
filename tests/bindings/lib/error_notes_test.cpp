/*
 * Runs failing bodies through call_noting_failure and inspects the Python exception that comes
 * out: its class, its text and its `__notes__`. noted_failure_of does the running and flattens the
 * exception into a Noted, which the tests then compare. Together they fix that a note is added
 * without changing the failure, innermost call first, and that it is left out for an internal
 * fault, an empty note or a note callback that itself raises.
 */
#include "lib/error_notes.hpp"

#include <gtest/gtest.h>
#include <pybind11/eval.h>
#include <pybind11/stl.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "conv/corvane_error.hpp"
#include "embedded_python.hpp"
#include "utils/cv_error.hpp"
#include "utils/internal_fault.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

// Plain C++ copies of what the exception held; type is the bare class name without its module.
struct Noted {
  std::string type;
  std::string message;
  std::vector<std::string> notes;
};

// What escapes call_noting_failure around `body`, noted "while evaluating trade 'T-1'".
Noted noted_failure_of(const std::function<void()>& body,
                       const std::function<std::string()>& note = [] { return std::string("while evaluating trade 'T-1'"); }) {
  try {
    // Core and standard C++ exceptions must already be Python errors when they leave here: the
    // handler catches error_already_set alone, so a raw CvError would escape and fail the test.
    call_noting_failure(body, note);
  } catch (py::error_already_set& e) {
    Noted noted{py::str(e.type().attr("__name__")).cast<std::string>(), py::str(e.value()).cast<std::string>(), {}};
    // Python creates `__notes__` with the first note, so its absence is read as an empty list.
    if (py::hasattr(e.value(), "__notes__")) noted.notes = e.value().attr("__notes__").cast<std::vector<std::string>>();
    return noted;
  }
  ADD_FAILURE() << "nothing raised";
  return {};
}

TEST(ErrorNotes, AFailureKeepsItsClassAndTextAndGainsTheNote) {
  const struct {
    const char* name;
    std::function<void()> body;
    const char* type;
    const char* message;
  } cases[] = {
      {"core error", [] { throw CvError::invalid_value("time to expiry must be positive"); }, "CorvaneError",
       "Invalid value error: time to expiry must be positive"},
      {"module error", [] { throw CorvaneError::new_err("no native pricer for instrument type 'X'"); }, "CorvaneError",
       "no native pricer for instrument type 'X'"},
      {"conversion error", [] { throw py::type_error("native pricing requires Trade"); }, "TypeError",
       "native pricing requires Trade"},
      {"Python error", [] { py::exec("raise ValueError('pricer failed')"); }, "ValueError", "pricer failed"},
      {"standard exception", [] { throw std::out_of_range("index 9 of 3"); }, "IndexError", "index 9 of 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Noted noted = noted_failure_of(c.body);
    EXPECT_EQ(noted.type, c.type);
    EXPECT_EQ(noted.message, c.message);
    EXPECT_EQ(noted.notes, std::vector<std::string>{"while evaluating trade 'T-1'"});
  }
}

TEST(ErrorNotes, NestedCallsNoteFromTheInnermostOut) {
  // The inner call has already attached its note when the failure reaches the outer one, so INNER
  // precedes T-1 in the list.
  const Noted noted = noted_failure_of([] {
    call_noting_failure([] { throw CvError::not_found("Discount curve not found for index EQ:SPX"); },
                        [] { return std::string("while evaluating trade 'INNER'"); });
  });
  EXPECT_EQ(noted.message, "Not found error: Discount curve not found for index EQ:SPX");
  EXPECT_EQ(noted.notes, (std::vector<std::string>{"while evaluating trade 'INNER'", "while evaluating trade 'T-1'"}));
}

// A core error's own notes (of it and of the errors it wraps, outermost first) come before
// the note of the call it failed in.
TEST(ErrorNotes, ACoreErrorsOwnNotesComeFirst) {
  const Noted noted = noted_failure_of([] {
    // `wrapping` belongs to the `inner` context and `deepest` to the parsing error inside it;
    // `outer` has no note of its own, so the list starts with `wrapping`.
    throw CvError::context("outer", CvError::context("inner", CvError::parsing("x").with_note("deepest"))
                                        .with_note("wrapping"));
  });
  EXPECT_EQ(noted.type, "CorvaneError");
  EXPECT_EQ(noted.message, "outer: inner: Parsing error: x");
  EXPECT_EQ(noted.notes, (std::vector<std::string>{"wrapping", "deepest", "while evaluating trade 'T-1'"}));
}

TEST(ErrorNotes, APanicGoesOnWithoutANote) {
  ::testing::internal::CaptureStderr();
  const Noted noted = noted_failure_of([] { throw InternalFault("tape mark 7 exceeds length 3"); });
  (void)::testing::internal::GetCapturedStderr();
  EXPECT_EQ(noted.type, "PanicException");
  EXPECT_TRUE(noted.notes.empty());
}

TEST(ErrorNotes, ANoteThatCannotBeMadeLeavesTheFailureAsItIs) {
  // The note callback raises RuntimeError here, and the core error must still be the one that
  // comes out.
  const Noted noted = noted_failure_of([] { throw CvError::invalid_value("Notional must be positive"); },
                                       []() -> std::string { py::exec("raise RuntimeError('no identifier')"); return ""; });
  EXPECT_EQ(noted.type, "CorvaneError");
  EXPECT_EQ(noted.message, "Invalid value error: Notional must be positive");
  EXPECT_TRUE(noted.notes.empty());
  // A leftover error indicator from the failed callback would surface in some later, unrelated
  // Python call.
  EXPECT_FALSE(PyErr_Occurred());
  // Nothing known to name yet: no note.
  EXPECT_TRUE(noted_failure_of([] { throw CvError::invalid_value("x"); }, [] { return std::string(); }).notes.empty());
}

TEST(ErrorNotes, ASuccessIsReturnedAsItIs) {
  EXPECT_EQ(call_noting_failure([] { return 42; }, [] { return std::string("unused"); }), 42);
}

}  // namespace
}  // namespace corvane
