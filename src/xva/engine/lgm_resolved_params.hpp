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

struct VolPillar {
  std::string label;  // the calibration instrument's identifier
  double market_vol = 0.0;
  double d_sigma_d_vol = 0.0;  // the Jacobian's diagonal entry for the instrument
};

struct LgmResolvedParams {
  std::vector<std::pair<double, double>> sigma_schedule;
  // Present for calibrated models whose calibration reported records and a Jacobian.
  std::optional<std::vector<VolPillar>> vol_pillars;
  // d sigma_i / d market vol_j, one row per sigma; at least as many rows and columns as
  // there are vol pillars.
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
