// The result kinds asked of an evaluation: each item a Request object or a name that
// Request.parse reads (aliases such as "npv" included), in order, duplicates kept.
//
//   const std::vector<Request> wanted = extract_requests(items);  // [Request.Value, "Sensitivities"]
#pragma once

#include <pybind11/pytypes.h>

#include <vector>

#include "results/request.hpp"

namespace corvane {

// The first item that is neither ends the conversion with "invalid request: expected a
// Request enum or string, got {type}"; a name that does not parse, with Request.parse's error.
std::vector<Request> extract_requests(const std::vector<pybind11::object>& items);

// The items of a requests argument: any sequence except a str, which would otherwise read
// as a list of one-letter names. Other kinds are a TypeError naming the argument `requests`.
std::vector<pybind11::object> request_items(pybind11::handle requests);

}  // namespace corvane
