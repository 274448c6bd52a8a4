// The LGM parameters of one simulated curve as an XVA run resolved them from its
// configuration: mean reversion and a piecewise-constant sigma, fixed or calibrated to
// swaptions or caplets, or borrowed from a driver model. Plain numbers, turned into tape
// numbers per chunk of paths.
//
//   LabelledInputs inputs;
//   auto schedule = params.dualfwd_schedule(inputs, curve);  // calibration vols labelled in inputs
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "indices/market_index.hpp"
#include "models/hull_white_sigma_dependence.hpp"
#include "models/lgm/lgm_components.hpp"
#include "rates/interest_rates_term_structure.hpp"
#include "xva/engine/pfe_aggregator.hpp"

namespace corvane {

// A quoted node of a calibration's volatility source that some calibrated sigma reads.
struct VolPillar {
  std::string label;  // the node's quote identifier
  double market_vol = 0.0;
};

struct LgmResolvedParams {
  std::vector<std::pair<double, double>> sigma_schedule;
  // Of a calibrated model: how its sigmas move with the curve it was calibrated on (the
  // simulated curve of its own index) and with the market volatilities it read, one per
  // calibration record, as the records give them.
  std::shared_ptr<const HullWhiteSigmaDependence> dependence;
  std::vector<double> market_vols;
  // The labelled nodes of the calibration's source that some record reads, when the
  // source's nodes are labelled, and d market vol_j / d node q of record j, one row per
  // record and one column per pillar.
  std::optional<std::vector<VolPillar>> vol_pillars;
  std::vector<std::vector<double>> vol_weights;
  std::optional<MarketIndex> driver;
  double lambda = 0.0;

  // The schedule on the calling thread's tape. A fixed sigma is a leaf. Calibrated sigmas
  // keep their values and move with `curve`, the simulated curve the model was calibrated
  // on as this chunk holds it, and with the market volatilities: with vol pillars each
  // pillar's volatility is a leaf labelled with the pillar in `inputs`, and each record's
  // the weighted sum of them; without, the records' volatilities are constants.
  LgmRateModel<Dual>::SigmaSchedule dualfwd_schedule(LabelledInputs& inputs,
                                                     const InterestRatesTermStructure<Dual>& curve) const;
};

}  // namespace corvane
