// The swaption type argument: a SwaptionType object or its name, mapped onto the core
// value of the same name. Anything else is CorvaneError "invalid swaption type: expected a
// swaption type enum or string, got {type}"; a str that names no type is the class's own
// parse error. Kept apart from the other enumeration conversions because the core type
// lives with the swaption instrument, which most binding units have no need to include.
//
//   const SwaptionType type = extract_swaption_type(obj);  // SwaptionType.Receiver or "receiver"
#pragma once

#include <pybind11/pytypes.h>

#include "instruments/rates/european_swaption.hpp"

namespace corvane {

SwaptionType extract_swaption_type(pybind11::handle obj);
// The shared Python object of a core swaption type.
pybind11::object swaption_type_object(SwaptionType type);

}  // namespace corvane
