// ValuationInputs: the curves and surfaces one closed-form valuation reads, each held once
// however many indices name it. They alone go on the tape (not every object of the market
// data answer), and after the sweep each reports its exposures once, so a curve stored
// under two indices is not counted twice.
//
//   ValuationInputs inputs;  inputs.add_curve(discount);  inputs.add_curve(forward);
//   { ValuationRecording recording;  inputs.put_on_tape();  price = ...; }
//   price.backward_to_mark();  inputs.add_exposures(exposures);
#pragma once

#include <vector>

namespace corvane {

class ADCurveElement;
class ExposureList;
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
  // After a sweep over a valuation recorded since put_on_tape: each object's exposures in
  // the order it was named.
  void add_exposures(ExposureList& exposures) const;

 private:
  struct Input {
    ADCurveElement* curve;
    VolatilitySurface* surface;
  };
  std::vector<Input> inputs_;

  void add(Input input);
};

}  // namespace corvane
