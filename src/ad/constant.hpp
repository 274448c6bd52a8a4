// Const: a plain number inside an AD expression. It contributes its value to the result
// and never a node or a pair to the tape; its forward parts are zero, so it holds only v.
//
//   Dual y = x * 2.0;  // the 2.0 becomes Const(2.0): one node with one pair, for x
#pragma once

namespace corvane {

class Const {
 public:
  explicit constexpr Const(double x) : value_(x) {}
  constexpr double value() const { return value_; }

 private:
  double value_;
};

}  // namespace corvane
