// The correlation of an XVA run's factors: each FX configuration's rho correlates its FX
// factor with the domestic rate factor, and every other pair of factors is uncorrelated.
// The market model draws with it and drifts each spot and foreign factor by it, so a rho
// moves exposures only through a correlation the paths have.
//
//   check_fx_correlations(config.fx_configs);  // when the engine is made, before any path
//   model.set_correlation(fx_correlation(model.layout(), fx_configs));
#pragma once

#include <span>
#include <vector>

#include "models/lgm/lgm_path_layout.hpp"
#include "xva/engine/xva_engine_config.hpp"

namespace corvane {

// InvalidValue "FxModelConfig for {currency}: rho must be finite and within [-1, 1], got {}",
// or, for the rhos together, "FxModelConfig for EUR and GBP: the correlations rho = 0.8 and 0.7
// with the domestic rate factor make a correlation matrix that is not positive definite; their
// squares must sum to less than 1". A later configuration of a currency replaces an earlier
// one, as in the market.
void check_fx_correlations(std::span<const FxModelConfig> configs);

// The correlation of the layout's factors, in its factor order.
std::vector<std::vector<double>> fx_correlation(const LgmPathLayout& layout, std::span<const FxModelConfig> configs);

}  // namespace corvane
