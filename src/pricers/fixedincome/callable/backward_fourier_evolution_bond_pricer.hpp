// BackwardFourierEvolutionBondPricer: the callable-bond pricer whose engine values a
// stepped-coupon bond with an issuer call schedule by carrying its value back in time on a
// uniform grid of the Hull-White state, each step's expectation a Gaussian convolution
// through the FFT (backward_fourier_value.hpp). Positions are priced with evaluate_bond.
//
//   EvaluationResults r = evaluate_bond(BackwardFourierEvolutionBondPricer(std::move(policy)), trade, requests, context);
//
// The AD value runs the evolution in plain numbers and records its derivatives, from one
// reverse pass, as a few nodes per time step: the tape of a thirty-year bond at the
// default grid stays below a megabyte where the operation-by-operation recording would
// take gigabytes.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "ad/dual.hpp"
#include "context/pricer_configuration.hpp"
#include "context/pricer_grids.hpp"
#include "pricers/fixedincome/bond_pricer.hpp"
#include "pricers/fixedincome/callable/callable_bond_model.hpp"
#include "pricers/fixedincome/callable/callable_bond_pricer.hpp"

namespace corvane {

// The backward Fourier evolution engine of CallableBondPricer.
struct BackwardFourierEngine {
  // The configured Fourier grid (the default one for a bond without calls).
  using Setup = FourierGridConfiguration;
  static constexpr std::string_view kPricerName = "BackwardFourierEvolutionBondPricer";
  static constexpr std::string_view kConfigurationName = "BackwardFourierEvolution";

  // The Fourier grid of a BackwardFourierEvolution implementation, none for any other.
  static std::optional<Setup> setup(const PricerImplementation& pricer);

  // The bond's value at `spread`. Errors, in order: the event grid's; the Fourier grid's
  // validation; InvalidValue "Fourier time-step count exceeds u32", the grid budget naming
  // steps and points (check_fourier_budget, before anything is sized from the grid); the
  // variances'; the curve's, "Fourier time index exceeds u32", "Backward Fourier evolution
  // requires positive discount factors"; then those of backward_fourier_value (a grid or
  // value that is not finite).
  static double value(const Setup& fourier_grid, const CallableBondModel<double>& model,
                      const BondValuationInputs<double>& inputs, double spread);
  static Dual value(const Setup& fourier_grid, const CallableBondModel<Dual>& model,
                    const BondValuationInputs<Dual>& inputs, const Dual& spread);
  // The plain value as a function of the spread, each call value()'s to the bit, with all
  // that does not depend on the spread made here once (BackwardFourierValuation): for a
  // spread solved over many trials. The errors of value() that do not depend on the
  // spread are thrown here. The inputs must outlive it; for one thread.
  static std::function<double(double)> spread_valuation(const Setup& fourier_grid,
                                                        const CallableBondModel<double>& model,
                                                        const BondValuationInputs<double>& inputs);
};

using BackwardFourierEvolutionBondPricer = CallableBondPricer<BackwardFourierEngine>;

}  // namespace corvane
