/*
 * Builds and extends array values while keeping their nesting and element counts current, so that
 * reading either takes no walk through the elements.
 */
#include "scripting/data/value.hpp"

#include <algorithm>

namespace corvane {

Value Value::array(std::vector<Value> elements) {
  ArrayValue a;
  for (const Value& e : elements) {
    a.nesting = std::max(a.nesting, e.nesting() + 1);
    // Each element counts once, plus whatever it holds itself: [1, [2, 3]] gives 1 + (1 + 2) = 4,
    // at nesting 2.
    a.element_count += 1 + e.element_count();
  }
  a.elements = std::move(elements);
  return Value(std::in_place_index<3>, std::move(a));
}

std::size_t Value::nesting() const { return kind() == Kind::Array ? std::get<3>(payload_).nesting : 0; }

std::size_t Value::element_count() const { return kind() == Kind::Array ? std::get<3>(payload_).element_count : 0; }

void Value::append(Value element) {
  // On anything but an array this throws std::bad_variant_access, before any count has changed.
  ArrayValue& a = std::get<3>(payload_);
  a.nesting = std::max(a.nesting, element.nesting() + 1);
  a.element_count += 1 + element.element_count();
  a.elements.push_back(std::move(element));
}

std::string_view describe(Value::Kind kind) {
  switch (kind) {
    case Value::Kind::Bool: return "a truth value";
    case Value::Kind::Number: return "a number";
    case Value::Kind::String: return "a text";
    case Value::Kind::Array: return "an array";
    default: return "nothing";
  }
}

}  // namespace corvane
