/*
 * Checks the rhos of the FX configurations and lays them out as a correlation matrix. Both
 * functions read the rhos through the same map by currency, so the joint check judges the very
 * values the matrix takes. fx_correlation() tests nothing itself and relies on
 * check_fx_correlations() having passed.
 */
#include "xva/engine/fx_correlation.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "utils/cv_error.hpp"
#include "utils/number_text.hpp"

namespace corvane {
namespace {

// Each currency's rho, its last configuration's, by currency code.
std::map<std::string, double> rho_by_currency(std::span<const FxModelConfig> configs) {
  std::map<std::string, double> rhos;
  for (const FxModelConfig& config : configs) rhos.insert_or_assign(std::string(as_str(config.foreign_currency)), config.rho);
  return rhos;
}

std::string joined(const std::vector<std::string>& items) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += i + 1 == items.size() ? " and " : ", ";
    text += items[i];
  }
  return text;
}

}  // namespace

void check_fx_correlations(std::span<const FxModelConfig> configs) {
  for (const FxModelConfig& config : configs) {
    // Applied to each configuration, also one that a later entry replaces. The finite test is
    // needed because a NaN compares false with 1.
    if (!std::isfinite(config.rho) || std::fabs(config.rho) > 1.0) {
      throw CvError::invalid_value("FxModelConfig for " + std::string(as_str(config.foreign_currency)) +
                                   ": rho must be finite and within [-1, 1], got " + display_number_text(config.rho));
    }
  }
  // Only the domestic row and column hold correlations, so the matrix is positive definite
  // exactly when the squares of the rhos sum to less than 1 (its Schur complement).
  std::vector<std::string> currencies;
  std::vector<std::string> rhos;
  double squares = 0.0;
  for (const auto& [currency, rho] : rho_by_currency(configs)) {
    // A zero adds nothing to the sum, and leaving it out keeps its currency from being named in
    // the error.
    if (rho == 0.0) continue;
    currencies.push_back(currency);
    rhos.push_back(display_number_text(rho));
    squares += rho * rho;
  }
  // Rhos of 0.6 and 0.7 give 0.36 + 0.49 = 0.85 and pass; 0.8 and 0.7 give 1.13 and are refused. A
  // single rho of 1 passes the range check above but is refused here.
  if (squares < 1.0) return;
  const bool one = currencies.size() == 1;
  throw CvError::invalid_value("FxModelConfig for " + joined(currencies) + ": the correlation" + (one ? "" : "s") +
                               " rho = " + joined(rhos) + " with the domestic rate factor make" + (one ? "s" : "") +
                               " a correlation matrix that is not positive definite; " +
                               (one ? "its square must be" : "their squares must sum to") + " less than 1");
}

std::vector<std::vector<double>> fx_correlation(const LgmPathLayout& layout, std::span<const FxModelConfig> configs) {
  const std::size_t n = layout.n_factors;
  const std::size_t n_rates = layout.rate_indices.size();
  std::vector<std::vector<double>> correlation(n, std::vector<double>(n, 0.0));
  for (std::size_t k = 0; k < n; ++k) correlation[k][k] = 1.0;
  const std::map<std::string, double> rhos = rho_by_currency(configs);
  for (std::size_t i = 0; i < layout.fx_currencies.size(); ++i) {
    const auto rho = rhos.find(std::string(as_str(layout.fx_currencies[i])));
    if (rho == rhos.end()) continue;
    // Factor 0 is the domestic rate and the FX factors follow the n_rates rate factors. Both
    // halves are written to keep the matrix symmetric.
    correlation[0][n_rates + i] = rho->second;
    correlation[n_rates + i][0] = rho->second;
  }
  return correlation;
}

}  // namespace corvane
