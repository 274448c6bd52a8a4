// Value: what a script variable or array element holds while a path is evaluated: a truth
// value, an AD number, a text, an array of values, or nothing yet (Empty). Copies are deep;
// a copied number keeps its tape node, so its sensitivities are its source's.
//
//   Value v = Value::array({Value::number(Dual::constant(1.0)), Value::string("a")});
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ad/dual.hpp"

namespace corvane {

class Value;

// An array with what it holds counted once, when it is built: the levels of arrays in it
// and the elements at every level, so the evaluator's limits cost nothing to check.
struct ArrayValue {
  std::vector<Value> elements;
  std::size_t nesting = 1;
  std::size_t element_count = 0;
};

class Value {
 public:
  // Tag order: Bool, Number, String, Array, Empty.
  enum class Kind : std::uint8_t { Bool, Number, String, Array, Empty };

  Value() : payload_(std::monostate{}) {}
  // A number built in place, as a container's emplace does: the evaluator's hot path.
  explicit Value(const Dual& x) : payload_(std::in_place_index<1>, x) {}
  // Not a number by way of a conversion: truth values and plain doubles say what they are.
  Value(bool) = delete;
  static Value boolean(bool b) { return Value(std::in_place_index<0>, b); }
  static Value number(Dual x) { return Value(x); }
  static Value string(std::string text) { return Value(std::in_place_index<2>, std::move(text)); }
  static Value array(std::vector<Value> elements);

  Kind kind() const { return static_cast<Kind>(payload_.index()); }
  bool is_number() const { return kind() == Kind::Number; }
  bool as_bool() const { return std::get<0>(payload_); }
  const Dual& as_number() const { return std::get<1>(payload_); }
  const std::string& as_string() const { return std::get<2>(payload_); }
  const std::vector<Value>& elements() const { return std::get<3>(payload_).elements; }

  // Levels of arrays: 0 for anything but an array.
  std::size_t nesting() const;
  // Elements held at every level: 0 for anything but an array.
  std::size_t element_count() const;
  // Makes this the number x, in place when it holds a number already.
  void set_number(const Dual& x) {
    if (Dual* held = std::get_if<1>(&payload_)) {
      *held = x;
    } else {
      payload_.emplace<1>(x);
    }
  }
  // Appends to an array, keeping its counts.
  void append(Value element);

 private:
  using Payload = std::variant<bool, Dual, std::string, ArrayValue, std::monostate>;
  template <std::size_t I, class... Args>
  explicit Value(std::in_place_index_t<I> tag, Args&&... args) : payload_(tag, std::forward<Args>(args)...) {}

  Payload payload_;
};

// "a truth value", "a number", "a text", "an array", "nothing": for messages.
std::string_view describe(Value::Kind kind);

}  // namespace corvane
