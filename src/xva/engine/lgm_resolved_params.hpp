// The LGM parameters of one simulated curve as an XVA run resolved them from its
// configuration: mean reversion and a piecewise-constant sigma, fixed or calibrated to
// swaptions, or borrowed from a driver model. Plain numbers, turned into tape leaves per
// chunk of paths.
//
//   LabelledInputs inputs;
//   auto schedule = params.dualfwd_schedule(inputs);  // calibration vols labelled in inputs
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "indices/market_index.hpp"
#include "models/lgm/lgm_components.hpp"
#include "xva/engine/pfe_aggregator.hpp"

namespace corvane {

// A quoted node of a calibration's volatility source that some calibrated sigma reads.
struct VolPillar {
  std::string label;  // the node's quote identifier
  double market_vol = 0.0;
};

struct LgmResolvedParams {
  std::vector<std::pair<double, double>> sigma_schedule;
  // Present for calibrated models whose calibration reported records and a Jacobian and
  // whose source's nodes are labelled.
  std::optional<std::vector<VolPillar>> vol_pillars;
  // d sigma_i / d market vol_j of vol pillar j, one row per sigma (a sigma without a row
  // stays an unlabelled leaf), at least as many columns as there are vol pillars.
  std::vector<std::vector<double>> vol_jacobian;
  std::optional<MarketIndex> driver;
  double lambda = 0.0;

  // The schedule on the calling thread's tape. Without vol pillars each sigma is a leaf.
  // With them each pillar's market volatility v_j is a leaf labelled with the pillar, and
  // sigma_i = sigma_i + sum_j J_ij (v_j - vol_j), which carries the whole Jacobian row; a
  // sigma beyond the pillars stays an unlabelled leaf.
  LgmRateModel<Dual>::SigmaSchedule dualfwd_schedule(LabelledInputs& inputs) const;
};

}  // namespace corvane
