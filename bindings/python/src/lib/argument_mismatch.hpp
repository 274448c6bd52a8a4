// Naming the argument at fault. pybind11 answers a call that none of a function's overloads
// accepts with every signature and the values given, which leaves the user to find which
// argument was wrong. For a function of one overload the argument is found from the types
// its signature names, and the call is answered as the module's other argument errors are:
//
//   NettingSet(123, trades, csa)   ->  TypeError "NettingSet(): argument 'name' must be a str, not int"
//   CsaTerms("SOFR", "USD", 0.01)  ->  TypeError "CsaTerms() missing required argument 'recovery' (pos 4)"
//
// An argument a function's body refuses (lib/argument_error.hpp) is answered in the same
// words, naming the function the module is running on the thread:
//
//   const FunctionCall call(capsule);  // for the length of the call, in the module's dispatch
//   argument_refusal(running_function(), "notional", "float", value, std::nullopt);
//     // "Swap(): argument 'notional' must be a number, not str"
#pragma once

#include <Python.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace corvane {

// Called with pybind11's TypeError pending for the function whose record `capsule` holds,
// called with `args` and `kwargs` (may be null): replaces that error by one naming the
// argument at fault, or leaves it as it is where none can be named (several overloads, or
// a type the signature names that is not judged here).
void name_mismatched_argument(PyObject* capsule, PyObject* args, PyObject* kwargs);

// Marks the function whose record `capsule` holds as running on this thread, until the object
// goes: a call made inside it (a trade class's from_dict calling the class) is running in turn
// until it returns, and the outer one again after.
class FunctionCall {
 public:
  explicit FunctionCall(PyObject* capsule) noexcept;
  ~FunctionCall();
  FunctionCall(const FunctionCall&) = delete;
  FunctionCall& operator=(const FunctionCall&) = delete;

 private:
  PyObject* outer_;
};

// "Swap()" for a constructor, "QuoteStore.value()" for a method: the innermost function the
// module's dispatch is running on this thread; empty when there is none.
std::string running_function();

// The position of the item of a list argument that was refused, and its type's name.
using RefusedItem = std::pair<Py_ssize_t, std::string>;

// "{function}: argument '{name}' must be {what `type` takes}, not {type of value}", with
// " (item {i} is {type of item})" for a list whose item `item` (found from the type when not
// given) is of the wrong kind. `type` is a parameter's type as pybind11's signatures write it;
// one not put in words here is written as it stands.
std::string argument_refusal(std::string_view function, std::string_view name, std::string_view type, PyObject* value,
                             std::optional<RefusedItem> item);

}  // namespace corvane
