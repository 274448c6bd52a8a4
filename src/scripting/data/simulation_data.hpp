// SimulationData: one script event's simulated market data on one path: the answers to the
// event's SimulationDataRequest, list by list in request order, and the event's numeraire.
// The request index written into a market node or payment addresses its answer directly.
//
//   SimulationData data{{Dual(0.97)}, {}, {}, {}, Dual(1.0)};   data.get_df(0);  // 0.97
#pragma once

#include <cstddef>
#include <vector>

#include "ad/dual.hpp"

namespace corvane {

struct SimulationData {
  std::vector<Dual> discount_factors;
  std::vector<Dual> forward_rates;
  // Units of the request's target currency per unit of its currency.
  std::vector<Dual> fx_rates;
  std::vector<Dual> spots;
  Dual numeraire = Dual::constant(1.0);

  // Entry i, or CvError::NotFound naming i and the list's length.
  const Dual& get_df(std::size_t i) const;
  const Dual& get_fwd(std::size_t i) const;
  const Dual& get_fx(std::size_t i) const;
  const Dual& get_spot(std::size_t i) const;
};

}  // namespace corvane
