// PillarExposures: the (label, exposure) pairs a closed-form pricer reads after sweeping
// back from its value, gathered input by input and handed out as one aggregated
// SensitivityMap (one entry per label, sorted by label).
//
//   PillarExposures exposures;  exposures.add_curve(state.get_discount_curve_element(sofr).curve());
//   SensitivityMap map = std::move(exposures).aggregated();
#pragma once

#include <string>
#include <vector>

#include "ad/dual.hpp"
#include "results/sensitivity_map.hpp"

namespace corvane {

class ADCurveElement;
class FxStore;
class VolatilitySurface;

class PillarExposures {
 public:
  // The adjoint of one input that must be on the tape (a spot); NodeNotIndexed otherwise.
  void add_input(std::string label, const Dual& input);
  // Every labelled pillar of a curve whose factors went on the tape (put_factors_on_tape),
  // 0 for one the valuation did not reach.
  void add_curve(const ADCurveElement& curve);
  // Every node of a surface put on the tape; NodeNotIndexed for one without a node.
  void add_surface(const VolatilitySurface& surface);
  // Every stored rate, labelled "{base}/{quote}"; 0 for one the valuation did not use.
  void add_fx_rates(const FxStore& store);

  [[nodiscard]] SensitivityMap aggregated() &&;

 private:
  std::vector<std::string> labels_;
  std::vector<double> exposures_;
};

}  // namespace corvane
