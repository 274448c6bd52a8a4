// RecordedGradient: a number computed off the tape whose derivatives to its AD inputs were
// found another way (a reverse pass of its own over plain numbers, an implicit function),
// put on the tape as one node with one pair per input: its value bit for bit, and each
// input's partial as given. Another node per input would only pass the adjoint on.
//
//   RecordedGradient gradient(value);  gradient.add(discount_factors, value_by_discount_factor);
//   const Dual v = gradient.record();  // v.value() == value; d v / d discount_factors[k] as given
#pragma once

#include <span>
#include <vector>

#include "ad/dual.hpp"

namespace corvane {

class RecordedGradient {
 public:
  // An input's node kept apart from its number, for a gradient put together later while the
  // node is still on the tape: a sixth of a Dual's size, where a caller keeps many (every
  // answer of a path). None for a constant.
  class Input {
   public:
    Input() = default;

   private:
    friend class RecordedGradient;
    explicit Input(NodeRef ref) : ref_(ref) {}
    NodeRef ref_{};
  };

  explicit RecordedGradient(double value = 0.0) : value_(value) {}

  // The node of `number`; an InternalFault for one with forward parts, as add() says.
  static Input input_of(const Dual& number) {
    if (!number.has_node()) return {};
    if (number.directed()) directed_input_fault();
    return Input(number.ref_);
  }

  // Empties the pairs and takes a new value; the storage stays, for a caller recording many.
  void reset(double value);
  // The partial of the value in `input`. An input without a node (a constant) or a zero
  // partial adds no pair; an input with forward parts is an InternalFault, since a
  // gradient found by hand carries no second order. Inline, for a caller adding many.
  void add(const Dual& input, double partial) {
    if (!input.has_node() || partial == 0.0) return;
    if (input.directed()) directed_input_fault();
    inputs_.push_back(input.ref_);
    partials_.push_back(partial);
  }
  // The same for an input kept apart; inline, for a caller adding many.
  void add(Input input, double partial) {
    if (input.ref_.node == nullptr || partial == 0.0) return;
    inputs_.push_back(input.ref_);
    partials_.push_back(partial);
  }
  // add(inputs[k], partials[k]) for each k; an InternalFault when the lengths differ.
  void add(std::span<const Dual> inputs, std::span<const double> partials);

  double value() const { return value_; }
  // The value on the calling thread's tape: one node with the pairs in the order they were
  // added, which is the order the sweep adds them into their inputs. A constant when the
  // tape does not record or no pair was added.
  Dual record() const;

 private:
  [[noreturn]] static void directed_input_fault();

  double value_;
  std::vector<NodeRef> inputs_;
  std::vector<double> partials_;
};

}  // namespace corvane
