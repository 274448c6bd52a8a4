// PillarExposures: the sensitivities a closed-form pricer reports, gathered market object
// by market object after one backward sweep: each object's pillar labels with the swept
// derivative of the value with respect to each pillar, then merged by label.
//
//   PillarExposures exposures;  exposures.add_curve(curve);  exposures.add_surface(surface);
//   SensitivityMap map = std::move(exposures).to_map();
#pragma once

#include <string>
#include <vector>

#include "results/sensitivity_map.hpp"

namespace corvane {

class ADCurveElement;
class VolatilitySurface;

class PillarExposures {
 public:
  // Each curve's pillars in its own order. The curve was put on the tape by factors or
  // by quotes (either way the derivatives are the quotes'); a pillar the value does not
  // reach adds 0. A curve without labels adds nothing.
  void add_curve(const ADCurveElement& curve);
  // Each node of the surface, which must have been put on the tape (its nodes are
  // leaves): CvError::node_not_indexed() for a node without one.
  void add_surface(const VolatilitySurface& surface);

  // One entry per label, the entries of a label summed (SensitivityMap::aggregate).
  [[nodiscard]] SensitivityMap to_map() &&;

 private:
  std::vector<std::string> keys_;
  std::vector<double> exposures_;
};

}  // namespace corvane
