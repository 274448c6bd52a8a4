// The C++ object behind a Python ScriptedProduct: its validated record, never changed.
//
//   if (const ScriptedProduct* product = held_scripted_product(obj)) use(*product);
#pragma once

#include <pybind11/pytypes.h>

#include "scripting/product/scripted_product.hpp"

namespace corvane {

struct ScriptedProductHolder {
  ScriptedProduct value;
};

// The record inside `object` when it is a ScriptedProduct, else null.
const ScriptedProduct* held_scripted_product(pybind11::handle object);

// The record read from a dict (or anything from_py reads) and validated: "invalid scripted
// product: {}" for what cannot be read, ValueError for no events or a repeated model, the
// parser's CorvaneError for code that does not parse.
ScriptedProduct scripted_product_from_dict(pybind11::handle object);

}  // namespace corvane
