// call_pricer: the one call of a Python pricer, fixing the protocol between the library and
// Python pricers: `pricer.evaluate(trade, requests, context)` gets the very trade object, a
// new list of Request members and the context as given, and must return an EvaluationResults.
//
//   return call_pricer(pricer, trade, requests, context_object);
#pragma once

#include <pybind11/pytypes.h>

#include <span>

#include "results/request.hpp"

namespace corvane {

// The pricer's own exceptions pass unchanged; any other result is CorvaneError
// "{pricer class}.evaluate must return EvaluationResults, got {result class}".
pybind11::object call_pricer(pybind11::handle pricer, pybind11::handle trade, std::span<const Request> requests,
                             pybind11::handle context);

}  // namespace corvane
