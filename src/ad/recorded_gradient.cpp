/*
 * Gathers input nodes and their partials in two parallel vectors, then writes them out as the
 * pairs of one tape node.
 */
#include "ad/recorded_gradient.hpp"

#include <string>

#include "utils/internal_fault.hpp"

namespace corvane {

// record() leaves the pairs in place, so reusing the object for another number needs this first.
void RecordedGradient::reset(double value) {
  value_ = value;
  inputs_.clear();
  partials_.clear();
}

void RecordedGradient::directed_input_fault() {
  throw InternalFault("a recorded gradient's input carries forward parts");
}

void RecordedGradient::add(std::span<const Dual> inputs, std::span<const double> partials) {
  // Tested before the loop, so a mismatch leaves the pairs already held unchanged.
  if (inputs.size() != partials.size()) {
    throw InternalFault("a recorded gradient takes one partial per input, got " + std::to_string(partials.size()) +
                        " for " + std::to_string(inputs.size()));
  }
  for (std::size_t k = 0; k < inputs.size(); ++k) add(inputs[k], partials[k]);
}

Dual RecordedGradient::record() const {
  Dual result = Dual::constant(value_);
  if (inputs_.empty()) return result;
  Tape* tape = Tape::recording_tape();
  if (tape == nullptr) return result;
  NodeWriter writer(*tape);
  writer.reserve(inputs_.size());
  for (std::size_t k = 0; k < inputs_.size(); ++k) writer.add(inputs_[k], partials_[k]);
  // Attaching the node to a constant avoids recording a leaf for the value.
  result.ref_ = writer.commit();
  return result;
}

}  // namespace corvane
