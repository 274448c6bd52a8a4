// ExposureList: the sensitivities of a closed-form valuation, gathered input by input after
// one backward sweep (curve pillars, surface nodes, spots, FX rates) and handed out as one
// map with an entry per label, sorted by label, each the sum of its label's entries in the
// order they were added: what SensitivityMap::aggregate gives, without a map node and a
// label copy per entry, since these valuations are cheap enough for that to dominate.
//
//   ExposureList exposures;  exposures.add_curve(curve);  exposures.add_input("EQ:SPX", spot);
//   SensitivityMap map = std::move(exposures).to_map();
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ad/dual.hpp"
#include "results/sensitivity_map.hpp"

namespace corvane {

class ADCurveElement;
class FxStore;
class VolatilitySurface;

class ExposureList {
 public:
  // Each labelled pillar of a curve put on the tape by factors or by quotes, in its own
  // order; 0 for one the value does not reach. A curve without labels adds nothing. The
  // curve must outlive the list.
  void add_curve(const ADCurveElement& curve);
  // Each labelled node of a surface put on the tape, in its own order; NodeNotIndexed for
  // one without a node. The surface must outlive the list.
  void add_surface(const VolatilitySurface& surface);
  // One input that must be on the tape (a spot); NodeNotIndexed otherwise.
  void add_input(std::string label, const Dual& input);
  // Every rate the store holds, labelled "{base}/{quote}"; 0 for one no value reached.
  void add_fx_rates(const FxStore& store);

  [[nodiscard]] SensitivityMap to_map() &&;

 private:
  // Labels point into the curves' and surfaces' own lists or into `owned_`: each add fills
  // one vector reserved up front, and growing the outer list moves those vectors' buffers,
  // not their strings.
  std::vector<std::string_view> labels_;
  std::vector<double> exposures_;
  std::vector<std::vector<std::string>> owned_;
  // One run per add, runs laid end to end: positions into the lists in ascending label
  // order, ties in the order added. A curve's or surface's run comes from the order it
  // fixed with its labels, so only the short lists are sorted here; to_map merges the runs.
  std::vector<std::size_t> order_;
  std::vector<std::size_t> run_ends_;

  void add_sorted_run(std::size_t first);
};

}  // namespace corvane
