// Which quotes a calibrated LGM sigma really moves with. A calibration reads each
// instrument's market volatility off its source surface or cube at the basket's strike,
// which need not be the instrument's own quote: with an absolute basket strike every
// pillar's volatility is read at that strike, between or on other quotes' nodes. So the
// volatility of record j is sum_q W_jq * node_q over the source's labelled nodes, and an
// XVA run reports calibration sensitivities under the node labels (quote identifiers).
//
//   auto weights = calibration_node_weights(calibration, context_volatilities, records);
//   // weights->weights[j][q]: d market_vol_j / d node q
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "models/hull_white_calibration_quality.hpp"
#include "volatility/model_calibration_configuration.hpp"
#include "volatility/volatility_elements.hpp"

namespace corvane {

struct CalibrationNodeWeights {
  std::vector<std::string> labels;  // the source's node labels, in node order
  std::vector<double> node_values;  // the nodes' volatilities, in node order
  std::vector<std::vector<double>> weights;  // one row per record, one column per node
};

// Absent when the source carries no labels or is not a grid of quoted nodes (its
// calibration sensitivities then stay unlabelled). The interpolation between nodes is
// multilinear, so the weights are the source read at each record's coordinates with one
// node at 1 and the others at 0; InternalFault when they fail to give back a record's
// volatility. Lookup failures pass unchanged.
std::optional<CalibrationNodeWeights> calibration_node_weights(const ModelCalibrationConfiguration& calibration,
                                                               const VolatilityElementsView& volatilities,
                                                               std::span<const HullWhiteCalibrationRecord> records);

}  // namespace corvane
