// HullWhiteSigmaDependence: how the sigmas of a solved Hull-White calibration move with the
// market inputs the calibration read, the curve and the market volatilities alike. Each
// instrument's equation R_j(sigma, x) = model price - market price vanishes at the
// solution, so by the implicit function theorem d sigma / dx = -(dR/dsigma)^-1 dR/dx. R_j
// reads the sigmas only through the factor's variance V_j at its expiry, so V_j moves by
// -(dR_j/dx) / (dR_j/dV_j) whatever the other instruments do, and sigma_j, which builds
// V_j on the variance V_(j-1) left at the previous expiry, by two such moves: sigma_j
// depends on R_j and R_(j-1) alone. dR/dx is the tape's: each R_j recorded over Dual at
// the solution (calibration_residual).
//
//   const std::vector<Dual> sigmas = dependence.sigmas(curve, market_volatilities);  // values as solved
#pragma once

#include <span>
#include <utility>
#include <vector>

#include "ad/dual.hpp"
#include "quotes/calibration_instrument.hpp"
#include "rates/interest_rates_term_structure.hpp"
#include "time/date.hpp"

namespace corvane {

class HullWhiteSigmaDependence {
 public:
  // One calibration instrument at the solution, in calibration order.
  struct Instrument {
    CalibrationInstrument instrument;
    double sigma = 0.0;
    // The factor's variance at the instrument's expiry.
    double factor_variance = 0.0;
    // d market volatility / d forward: the smile's slope where the smile key moves with the
    // forward (an absolute strike read on a grid keyed by the offset from the forward, or
    // the reverse), 0 otherwise.
    double volatility_forward_slope = 0.0;
    // d sigma / d R of its own instrument and of the previous one (0 for the first).
    double own_weight = 0.0;
    double previous_weight = 0.0;
  };

  HullWhiteSigmaDependence(double alpha, Date reference_date, std::vector<Instrument> instruments)
      : alpha_(alpha), reference_date_(reference_date), instruments_(std::move(instruments)) {}

  const std::vector<Instrument>& instruments() const { return instruments_; }

  // The sigmas on the calling thread's tape, each its solved value bit for bit and one node
  // on the residuals of its instrument and the previous one, recorded on `curve` (the
  // curve the calibration read, on any clock: it is read on the Hull-White clock) and on
  // `market_volatilities`, one per instrument, read where the calibration read them. When
  // the tape does not record they are constants, and nothing is computed. InternalFault
  // when the volatilities are not one per instrument; the curve's errors pass through.
  std::vector<Dual> sigmas(const InterestRatesTermStructure<Dual>& curve,
                           std::span<const Dual> market_volatilities) const;

 private:
  double alpha_;
  Date reference_date_;
  std::vector<Instrument> instruments_;
};

}  // namespace corvane
