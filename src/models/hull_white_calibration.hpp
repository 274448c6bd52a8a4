// The calibration of a Hull-White model to a basket of European swaptions or caplets: one
// constant sigma per instrument, solved so that the model price equals the Black or
// Bachelier price at the quoted volatility. These are the parts HullWhite's calibration
// operations are made of: the instruments of a basket, the terms each is priced on, the
// model and market prices, and one instrument's root-finding problem.
//
//   const auto instruments = build_calibration_instruments(ids, quotes, Level::Mid, Strike::atm(), reference);
//   const double model = HullWhiteCalibration{model, curve, 0.01, reference, day_counter}.price(instruments[0]);
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "math/solvers/solver_traits.hpp"
#include "models/hull_white.hpp"
#include "quotes/calibration_instrument.hpp"
#include "quotes/level.hpp"
#include "volatility/indexing/strike.hpp"

namespace corvane {

class QuoteSelector;

// The terms a calibration instrument is priced on, in years from the reference date: the
// option expiry (a caplet's accrual start) and the swap end (its accrual end), the forward
// rate, the strike in force resolved against it, and the annual fixed leg's annuity (0 for
// a caplet).
struct HullWhiteCalibrationParameters {
  double t = 0.0;
  double big_t = 0.0;
  double forward_rate = 0.0;
  double effective_strike = 0.0;
  double annuity = 0.0;
};

// Absolute x gives x, Atm the forward, Relative x the forward + x; no strike counts as Atm.
double resolve_strike(const std::optional<Strike>& strike, double forward);

// The smile key under which the volatility of a calibrated quote is stored: the builders
// key an Atm quote at 0 and a Relative(x) quote at x, an Absolute one at its level. So a
// quote whose own strike is Absolute is read at the strike in force, resolved; one whose
// own strike is Atm or Relative at the offset of the strike in force from the forward
// (Atm 0, Relative x, Absolute x - F). The calibration and ad_parameters both read the
// surface through this one function, so they read the same node.
double calibration_smile_key(const std::optional<Strike>& own_strike, const std::optional<Strike>& strike_in_force,
                             double forward);

// CapletFloorlet: accrual start and end, the simple forward over them, annuity 0.
// EuropeanSwaption: expiry E = reference + option expiry, end M = E + tenor, and an annual
// fixed leg from E to M (periods of 12 calendar months, the last cut at M) measured with
// `day_counter`; F = (P(t) - P(big_t)) / annuity. Only the quote's expiry, tenor and strike
// are read, not the built swaption's own conventions. InvalidValue "EuropeanSwaption:
// missing option_expiry" / "... missing swap tenor", and "extract_calibration_params:
// unsupported instrument type {}" for every other instrument.
HullWhiteCalibrationParameters extract_calibration_params(const CalibrationInstrument& instrument, Date reference_date,
                                                          DayCounter day_counter,
                                                          const InterestRatesTermStructure<double>& curve);

// The (payment time, accrual fraction) periods of a swaption's annual fixed leg, as
// extract_calibration_params builds it; none when the tenor is not positive.
std::vector<std::pair<double, double>> calibration_fixed_leg(const CalibrationInstrument& instrument,
                                                             Date reference_date, DayCounter day_counter);

// The basket's instruments in pillar-date order (selection order among equal dates), each
// built at `level` with its quote's value. The basket's strike, when given, replaces each
// quote's own and picks the first quote of every (expiry, tenor) pillar; without one a
// second quote on a pillar fails ("Calibration selected multiple smile nodes ..."). A
// missing identifier is NotFound "Calibration quote not found: {}".
std::vector<CalibrationInstrument> build_calibration_instruments(std::span<const std::string> identifiers,
                                                                 const QuoteSelector& quotes, Level level,
                                                                 const std::optional<Strike>& basket_strike,
                                                                 Date reference_date);

// Prices of calibration instruments under the model at the constant volatility `sigma`.
struct HullWhiteCalibration {
  const HullWhite& model;
  const InterestRatesTermStructure<double>& curve;
  double sigma;
  Date reference_date;
  DayCounter day_counter;

  // Caplet: (1 + tau K) times the put on the bond paying at accrual end, struck at
  // 1/(1 + tau K). Swaption: the Jamshidian price on the annual fixed leg.
  double price(const CalibrationInstrument& instrument) const;
  // The Bachelier price (Normal quotes) or Black price (others) at `volatility`: times
  // tau P(big_t) for a caplet, the annuity for a swaption.
  double market_price(const CalibrationInstrument& instrument, double volatility) const;
};

// One instrument's problem: model price at sigma (HullWhiteCalibration::price) minus the
// market price at `market_vol`, which is computed once, when the objective is made.
class HwCalibrationObjective final : public ContFunc<double> {
 public:
  HwCalibrationObjective(const HullWhite& model, const CalibrationInstrument& instrument,
                         const InterestRatesTermStructure<double>& curve, double market_vol, Date reference_date,
                         DayCounter day_counter);

  double call(double sigma) const override;
  double market_price() const { return market_price_; }

 private:
  const HullWhite& model_;
  const InterestRatesTermStructure<double>& curve_;
  // The instrument's terms do not depend on sigma: read once, as the market price.
  bool caplet_;
  HullWhiteCalibrationParameters params_;
  std::vector<std::pair<double, double>> fixed_leg_;
  double market_price_;
};

}  // namespace corvane
