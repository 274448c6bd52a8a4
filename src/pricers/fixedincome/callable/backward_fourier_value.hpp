// The backward Fourier evolution of a callable bond under the Hull-White model: the
// short rate is x + phi + s with x the Gaussian state, phi a per-step shift fitted to the
// curve's discount factors and s the caller's spread. The bond's value is carried back on
// a uniform state grid from the last step to today, each step's expectation being a
// Gaussian convolution (fourier_evolution.hpp), each call capping the holder's value
// before the step's own cash is added.
//
//   const double v = backward_fourier_value(inputs, 0.0);
//
// Over double and over Dual the valuation runs in plain numbers; over Dual it then sweeps
// its own adjoints back through the evolution (the convolution is linear and its own
// adjoint) and records the result as a few tape nodes over the inputs, so the tape grows
// with the number of steps rather than with steps x points x log(points). The literal
// recording of every operation, backward_fourier_value_by_operation, serves inputs with
// forward directions and stands as the reference the fast paths are checked against.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "ad/scalar.hpp"

namespace corvane {

template <Scalar T>
struct FourierEvolutionInputs {
  std::span<const T> cashflows;                       // cash paid at steps 0 .. n
  std::span<const std::optional<double>> call_prices;  // issuer's call price at steps 0 .. n
  std::span<const T> variances;                       // the state's transition variance over steps 0 .. n-1
  std::span<const T> discount_factors;                // the curve at the end of steps 0 .. n-1
  double step = 0.0;                                  // year fraction of one step
  double mean_reversion = 0.0;
  std::uint64_t points = 1024;                        // a power of two, at least 8
  double standard_deviations = 10.0;
};

// Steps x points is the work of one valuation and, over Dual, the number of values kept
// for the adjoint sweep; beyond this a valuation is refused before anything is sized.
inline constexpr std::uint64_t kFourierCellBudget = std::uint64_t{1} << 27;
// The tape nodes the literal recording may write (each about 128 bytes): about 1 GiB.
inline constexpr std::uint64_t kFourierTapeNodeBudget = std::uint64_t{1} << 23;

// InvalidValue naming the grid when steps x points exceeds kFourierCellBudget, and, when
// `per_operation`, when the nodes of the literal recording exceed kFourierTapeNodeBudget.
void check_fourier_budget(std::uint64_t steps, std::uint64_t points, bool per_operation);

// The bond's value at step 0 and state 0. InvalidValue when the grid's half-width or
// spacing or the value is not finite, and for a grid beyond the budget; the lists must
// have the lengths above (an InternalFault otherwise).
double backward_fourier_value(const FourierEvolutionInputs<double>& inputs, double spread);
Dual backward_fourier_value(const FourierEvolutionInputs<Dual>& inputs, const Dual& spread);

namespace fourier_detail {
class FourierEvolution;
}

// The bond's value at several spreads over the same inputs, as a spread is solved for:
// the grid, its interpolation positions and discount factors, the drift fit and the step
// kernels, none of which depend on the spread, are made once, and each value is
// backward_fourier_value's to the bit. The inputs' lists must outlive it. One object
// serves one thread; the constructor throws the errors of backward_fourier_value that do
// not depend on the spread, value() the others.
class BackwardFourierValuation {
 public:
  explicit BackwardFourierValuation(const FourierEvolutionInputs<double>& inputs);
  BackwardFourierValuation(BackwardFourierValuation&&) noexcept;
  BackwardFourierValuation& operator=(BackwardFourierValuation&&) noexcept;
  ~BackwardFourierValuation();

  double value(double spread);

 private:
  std::unique_ptr<fourier_detail::FourierEvolution> evolution_;
};

template <Scalar T>
T backward_fourier_value_by_operation(const FourierEvolutionInputs<T>& inputs, const T& spread);

extern template double backward_fourier_value_by_operation<double>(const FourierEvolutionInputs<double>&,
                                                                   const double&);
extern template Dual backward_fourier_value_by_operation<Dual>(const FourierEvolutionInputs<Dual>&, const Dual&);

}  // namespace corvane
