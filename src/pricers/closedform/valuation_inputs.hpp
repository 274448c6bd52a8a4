// ValuationInputs: the curves and surfaces one closed-form valuation reads, each held once
// however many indices name it. They alone go on the tape (not every object of the market
// data answer), and after the sweep each reports its sensitivities once, so a curve stored
// under two indices is not counted twice.
//
//   ValuationInputs inputs;  inputs.add_curve(discount);  inputs.add_curve(forward);
//   { ValuationRecording recording;  inputs.put_on_tape();  price = ...; }
//   price.backward_to_mark();  inputs.add_sensitivities(sensitivities);
#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace corvane {

class ADCurveElement;
class SensitivityList;
class VolatilitySurface;

class ValuationInputs {
 public:
  // Each object is named by reference and must outlive the inputs; naming one again adds
  // nothing.
  void add_curve(ADCurveElement& curve);
  void add_surface(VolatilitySurface& surface);

  // Curves put their discount factors on the calling thread's tape
  // (ADCurveElement::put_factors_on_tape), surfaces their nodes.
  void put_on_tape() const;
  // After a sweep over a valuation recorded since put_on_tape: each object's sensitivities in
  // the order it was named.
  void add_sensitivities(SensitivityList& sensitivities) const;

 private:
  struct Input {
    ADCurveElement* curve;
    VolatilitySurface* surface;
  };
  // Two curves and a surface, or a few more: held in place, and only a valuation that
  // reads more than fit here allocates, for the rest.
  static constexpr std::size_t kInPlace = 4;
  std::array<Input, kInPlace> in_place_{};
  std::size_t count_ = 0;
  std::vector<Input> more_;

  void add(Input input);
  template <class Visit>
  void for_each(Visit visit) const;
};

}  // namespace corvane
