// Keyword names that are not valid text (a lone surrogate) are refused before pybind11 sees
// the call. pybind11's own message for a call no overload accepts writes each keyword name
// as UTF-8; for such a name that throws out of its dispatcher into the interpreter, which
// ends the process. The guard answers with a TypeError instead. A call that pybind11 refuses
// for its arguments is then answered naming the argument at fault, and the function is marked
// as running for the refusals of its body (lib/argument_mismatch.hpp):
//
//   guard_keyword_names(type);  // every function in the class's dict
#pragma once

#include <pybind11/pytypes.h>

namespace corvane {

// Routes every pybind11 function defined in `type`'s own dict (methods, static and class
// methods, __new__ and __init__) through the keyword check. Calling it again is harmless.
void guard_keyword_names(pybind11::handle type);

}  // namespace corvane
