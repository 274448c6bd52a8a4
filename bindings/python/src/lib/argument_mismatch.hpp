// Naming the argument at fault. pybind11 answers a call that none of a function's overloads
// accepts with every signature and the values given, which leaves the user to find which
// argument was wrong. For a function of one overload the argument is found from the types
// its signature names, and the call is answered as the module's other argument errors are:
//
//   NettingSet(123, trades, csa)   ->  TypeError "NettingSet(): argument 'name' must be a str, not int"
//   CsaTerms("SOFR", "USD", 0.01)  ->  TypeError "CsaTerms() missing required argument 'recovery' (pos 4)"
#pragma once

#include <Python.h>

namespace corvane {

// Called with pybind11's TypeError pending for the function whose record `capsule` holds,
// called with `args` and `kwargs` (may be null): replaces that error by one naming the
// argument at fault, or leaves it as it is where none can be named (several overloads, or
// a type the signature names that is not judged here).
void name_mismatched_argument(PyObject* capsule, PyObject* args, PyObject* kwargs);

}  // namespace corvane
