// InputExposures: the inputs of an FX or equity valuation that are not pillars of a curve or
// surface (an equity spot, the FX rates of the answer), swept like them and merged into the
// pillars' map.
//
//   InputExposures inputs;  inputs.add_input("EQ:SPX", spot);
//   SensitivityMap map = std::move(inputs).merged_into(std::move(pillars).to_map());
#pragma once

#include <string>
#include <vector>

#include "ad/dual.hpp"
#include "results/sensitivity_map.hpp"

namespace corvane {

class FxStore;

class InputExposures {
 public:
  // The adjoint of one input that must be on the tape; NodeNotIndexed otherwise.
  void add_input(std::string label, const Dual& input);
  // Every rate the store holds, labelled "{base}/{quote}"; 0 for one no value reached.
  void add_fx_rates(const FxStore& store);

  // `pillars` with these entries added, one entry per label, sorted by label.
  [[nodiscard]] SensitivityMap merged_into(SensitivityMap pillars) &&;

 private:
  std::vector<std::string> labels_;
  std::vector<double> exposures_;
};

}  // namespace corvane
