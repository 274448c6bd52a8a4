// PillarExposures: the sensitivities a closed-form pricer reports, gathered market object
// by market object after one backward sweep: each object's pillar labels with the swept
// derivative of the value with respect to each pillar, then merged by label.
//
//   PillarExposures exposures;  exposures.add_curve(curve);  exposures.add_surface(surface);
//   SensitivityMap map = std::move(exposures).to_map();
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ad/dual.hpp"
#include "results/sensitivity_map.hpp"

namespace corvane {

class ADCurveElement;
class VolatilitySurface;

class PillarExposures {
 public:
  // Each curve's pillars in its own order. The curve was put on the tape by factors or
  // by quotes (either way the derivatives are the quotes'); a pillar the value does not
  // reach adds 0. A curve without labels adds nothing. The curve must outlive to_map.
  void add_curve(const ADCurveElement& curve);
  // Each node of the surface, which must have been put on the tape (its nodes are
  // leaves): CvError::node_not_indexed() for a node without one.
  void add_surface(const VolatilitySurface& surface);

  // One entry per label in ascending byte order, the entries of a label summed in the
  // order they were added, from 0.0: what SensitivityMap::aggregate gives, without
  // copying a label more than once.
  [[nodiscard]] SensitivityMap to_map() &&;

 private:
  // Merges the positions from `first` on, already in label order, into those before.
  void merge_from(std::size_t first);

  // Labels are borrowed from the curves, or from the surfaces' pillar lists held here.
  std::vector<const std::string*> keys_;
  // Positions into keys_ in label order, ties in the order added: each object's own
  // order (a curve keeps one from when its labels were set) merged into the rest.
  std::vector<std::size_t> order_;
  std::vector<double> exposures_;
  std::vector<std::vector<std::pair<std::string, Dual>>> surface_nodes_;
};

}  // namespace corvane
