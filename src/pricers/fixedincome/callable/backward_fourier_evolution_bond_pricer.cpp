/*
 * Turns a callable bond and its rate model into the plain lists that the backward Fourier
 * evolution reads, and runs it. fourier_inputs lays the bond's events on a time grid, derives one
 * variance and one discount factor per step and bundles them; both value overloads build that
 * bundle for a single valuation. spread_valuation builds it once and keeps it beside a prepared
 * evolution, so repeated spreads pay only for the backward sweep.
 */
#include "pricers/fixedincome/callable/backward_fourier_evolution_bond_pricer.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "pricers/fixedincome/callable/backward_fourier_value.hpp"
#include "pricers/fixedincome/callable/bond_event_grid.hpp"
#include "rates/reclocked_curve.hpp"
#include "utils/cv_error.hpp"

namespace corvane {
namespace {

constexpr std::uint64_t kU32IndexLimit = std::uint64_t{1} << 32;

// The evolution's inputs for a bond: the event grid, the variances and the curve's factors
// it reads, kept together as the inputs' lists point into them.
template <Scalar T>
struct FourierBondInputs {
  BondEventGrid<T> grid;
  std::vector<T> variances;
  std::vector<T> discount_factors;
  // Set last: resizing one of the lists above afterwards would leave this pointing at freed
  // storage.
  FourierEvolutionInputs<T> evolution;
};

template <Scalar T>
std::unique_ptr<FourierBondInputs<T>> fourier_inputs(const FourierGridConfiguration& fourier_grid,
                                                     const CallableBondModel<T>& callable,
                                                     const BondValuationInputs<T>& inputs) {
  // On the heap, so that handing the bundle on moves only a pointer and the members keep their
  // addresses. The event grid is built first, which puts its errors ahead of the Fourier grid's.
  auto made = std::make_unique<FourierBondInputs<T>>(
      FourierBondInputs<T>{bond_event_grid<T>(inputs.leg, inputs.call_schedule, inputs.cashflows, inputs.units,
                                              inputs.valuation_date, callable.time_grid),
                           {},
                           {},
                           {}});
  const BondEventGrid<T>& grid = made->grid;
  fourier_grid.validate();
  const std::uint64_t n = grid.steps;
  if (n >= kU32IndexLimit) throw CvError::invalid_value("Fourier time-step count exceeds u32");
  // Comes before the variances and factors, whose lengths grow with n, so an oversized grid fails
  // before they are allocated. Only the cell budget is checked here; the operation-by-operation
  // path applies the tape budget itself.
  check_fourier_budget(n, fourier_grid.points, false);
  const double dt = grid.maturity / static_cast<double>(n);
  made->variances = transition_variances<T>(callable.parameters.sigma_schedule(), n, callable.parameters.alpha(), dt);
  // The grid's times are on the model's clock: the curve is read on it.
  const ReclockedCurve<T> curve(inputs.curve, callable.time_grid.day_counter);
  std::vector<T>& discount_factors = made->discount_factors;
  discount_factors.reserve(n);
  // Entry k is the factor at the end of step k, so today's factor is not in the list. With a
  // maturity of 5 and 500 steps, dt is 0.01, entry 0 is read at 0.01 and entry 499 at 5.
  // Multiplying by dt, instead of adding it up, keeps rounding from building up along the grid.
  for (std::uint64_t k = 0; k < n; ++k) {
    if (k + 1 >= kU32IndexLimit) throw CvError::invalid_value("Fourier time index exceeds u32");
    T p = curve.discount_factor_from_time(static_cast<double>(k + 1) * dt);
    // Written so that NaN fails too: its logarithm would pass into every shift.
    if (!(value(p) > 0.0)) {
      throw CvError::invalid_value("Backward Fourier evolution requires positive discount factors");
    }
    discount_factors.push_back(std::move(p));
  }
  made->evolution = FourierEvolutionInputs<T>{grid.cashflows,
                                              grid.call_prices,
                                              made->variances,
                                              discount_factors,
                                              dt,
                                              callable.parameters.alpha(),
                                              fourier_grid.points,
                                              fourier_grid.standard_deviations};
  return made;
}

template <Scalar T>
T fourier_value(const FourierGridConfiguration& fourier_grid, const CallableBondModel<T>& callable,
                const BondValuationInputs<T>& inputs, const T& spread) {
  // The temporary bundle lives until the end of this full expression, so the lists stay valid
  // throughout the evolution.
  return backward_fourier_value(fourier_inputs<T>(fourier_grid, callable, inputs)->evolution, spread);
}

}  // namespace

std::optional<BackwardFourierEngine::Setup> BackwardFourierEngine::setup(const PricerImplementation& pricer) {
  const FourierGridConfiguration* fourier_grid = pricer.fourier_grid();
  // The kind and the grid must both be there; the grid is then returned by value, so the result
  // does not depend on the pricer's lifetime.
  if (pricer.kind() != PricerKind::BackwardFourierEvolution || fourier_grid == nullptr) return std::nullopt;
  return *fourier_grid;
}

double BackwardFourierEngine::value(const Setup& fourier_grid, const CallableBondModel<double>& model,
                                    const BondValuationInputs<double>& inputs, double spread) {
  return fourier_value<double>(fourier_grid, model, inputs, spread);
}

Dual BackwardFourierEngine::value(const Setup& fourier_grid, const CallableBondModel<Dual>& model,
                                  const BondValuationInputs<Dual>& inputs, const Dual& spread) {
  // The variances and discount factors are made in AD numbers as well, so the sensitivities reach
  // the model parameters and the curve through them.
  return fourier_value<Dual>(fourier_grid, model, inputs, spread);
}

std::function<double(double)> BackwardFourierEngine::spread_valuation(const Setup& fourier_grid,
                                                                      const CallableBondModel<double>& model,
                                                                      const BondValuationInputs<double>& inputs) {
  // Shared, as std::function copies its target; the valuation itself is for one thread.
  struct Valuation {
    // Declared before the evolution and so destroyed after it, since the evolution goes on reading
    // these lists at each call.
    std::unique_ptr<FourierBondInputs<double>> inputs;
    BackwardFourierValuation evolution;
  };
  std::unique_ptr<FourierBondInputs<double>> made = fourier_inputs<double>(fourier_grid, model, inputs);
  // The grid checks, the drift fit and the interpolation positions are done here, so their errors
  // surface before the first trial spread.
  BackwardFourierValuation evolution(made->evolution);
  auto valuation = std::make_shared<Valuation>(Valuation{std::move(made), std::move(evolution)});
  // Copies of the returned function share one evolution, whose working buffers each call
  // overwrites and whose step kernels are made on first use; concurrent calls would therefore
  // corrupt one another.
  return [valuation](double spread) { return valuation->evolution.value(spread); };
}

}  // namespace corvane
