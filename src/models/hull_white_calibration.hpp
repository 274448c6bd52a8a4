// The calibration of a Hull-White model to a basket of European swaptions or caplets: a
// piecewise-constant sigma bootstrapped instrument by instrument in expiry order, each sigma
// on the span from the previous expiry to its own instrument's, solved so that the model
// price equals the Black or Bachelier price at the quoted volatility. Times are on the
// Hull-White clock (models/hull_white_clock.hpp) and accruals on each instrument's own day
// count, so a calibrated model reprices its basket with the library's own pricers. These are
// the parts HullWhite's calibration operations are made of: the instruments of a basket, the
// terms each is priced on, the model and market prices, one instrument's root-finding
// problem, and its equation over Dual at the solution.
//
//   const auto instruments = build_calibration_instruments(ids, quotes, Level::Mid, Strike::atm(), reference);
//   const double model = HullWhiteCalibration{model, curve, reference}.price(instruments[0], 1e-4);
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "math/solvers/solver_traits.hpp"
#include "models/hull_white.hpp"
#include "quotes/calibration_instrument.hpp"
#include "quotes/level.hpp"
#include "volatility_indexing/strike.hpp"

namespace corvane {

class QuoteSelector;

// The terms a calibration instrument is priced on, in years on the Hull-White clock from the
// reference date: the option expiry (a caplet's accrual start) and the swap end (its
// accrual end), the forward rate, the strike in force resolved against it, and the annuity,
// today's value of one unit of rate over the instrument's accruals. Read from a curve over
// Dual, the last three carry their derivatives to the curve's inputs.
template <Scalar T>
struct BasicHullWhiteCalibrationParameters {
  double t = 0.0;
  double big_t = 0.0;
  T forward_rate{};
  T effective_strike{};
  T annuity{};
};
using HullWhiteCalibrationParameters = BasicHullWhiteCalibrationParameters<double>;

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

// Discount factors are read from `curve` by date, so its own day counter does not matter.
// CapletFloorlet: t and big_t at its accrual start and end, tau the accrual on its index's
// day count, F = (P(start) / P(end) - 1) / tau, annuity tau P(end).
// EuropeanSwaption: t at the expiry E, big_t at the swap end, the fixed leg of the swaption
// the quote built (calibration_fixed_leg), annuity = sum tau_i P(pay_i) and
// F = (P(E) - P(last payment)) / annuity, the fair rate of the underlying swap on one curve,
// where its floating leg is worth P(E) - P(last payment). InvalidValue "EuropeanSwaption:
// missing option_expiry" / "... missing swap tenor", and "extract_calibration_params:
// unsupported instrument type {}" for every other instrument.
// Over Dual the same arithmetic, each factor read from the curve carrying its derivatives.
template <Scalar T>
BasicHullWhiteCalibrationParameters<T> extract_calibration_params(const CalibrationInstrument& instrument,
                                                                  Date reference_date,
                                                                  const InterestRatesTermStructure<T>& curve);
extern template HullWhiteCalibrationParameters extract_calibration_params<double>(
    const CalibrationInstrument&, Date, const InterestRatesTermStructure<double>&);
extern template BasicHullWhiteCalibrationParameters<Dual> extract_calibration_params<Dual>(
    const CalibrationInstrument&, Date, const InterestRatesTermStructure<Dual>&);

// The (payment time on the Hull-White clock, accrual on the coupon's own day count) of each
// fixed coupon of the swaption the quote built, in leg order: the leg the swaption pricer
// values for a swaption on the same terms. The InvalidValue texts of
// extract_calibration_params for a quote without expiry or tenor.
std::vector<std::pair<double, double>> calibration_fixed_leg(const CalibrationInstrument& instrument,
                                                             Date reference_date);

// The basket's instruments in pillar-date order (selection order among equal dates), each
// built at `level` with its quote's value. The basket's strike, when given, replaces each
// quote's own and picks one quote of every (expiry, tenor) pillar: the one quoted at that
// strike where the pillar has one, else the first; without one a second quote on a pillar
// fails, naming the pillar, two of its quotes and the strike rules that pick one
// ("Calibration selected multiple smile nodes for expiry 1Y and tenor 5Y: ..."). A missing
// identifier is NotFound "Calibration quote not found: {}".
std::vector<CalibrationInstrument> build_calibration_instruments(std::span<const std::string> identifiers,
                                                                 const QuoteSelector& quotes, Level level,
                                                                 const std::optional<Strike>& basket_strike,
                                                                 Date reference_date);

// Prices of calibration instruments under the model, `curve` read on the Hull-White clock.
struct HullWhiteCalibration {
  const HullWhite& model;
  const InterestRatesTermStructure<double>& curve;
  Date reference_date;

  // The model price when the factor's variance at the instrument's expiry is
  // `factor_variance`. Caplet: (1 + tau K) times the put on the bond paying at accrual end,
  // struck at 1/(1 + tau K). Swaption: the Jamshidian price on its fixed leg.
  double price(const CalibrationInstrument& instrument, double factor_variance) const;
  // The Bachelier price (Normal quotes) or Black price (others) at `volatility` over the
  // time to expiry, times the annuity.
  double market_price(const CalibrationInstrument& instrument, double volatility) const;
};

// Instrument's calibration equation over Dual at its solution: the model price when the
// factor's variance at its expiry is `factor_variance` minus the market price at
// `volatility`, with the curve (read on the Hull-White clock), and through it the forward,
// the annuity and a strike in force that follows the forward, on the tape. `volatility` is
// the market volatility read where the calibration read it; when that smile key moves with
// the forward (calibration_smile_key), it moves by `volatility_forward_slope` per unit of
// the forward. Zero in value up to the solve's tolerance: what the calibration's implicit
// derivatives differentiate (models/hull_white_sigma_dependence.hpp).
Dual calibration_residual(double alpha, const CalibrationInstrument& instrument, Date reference_date,
                          const InterestRatesTermStructure<Dual>& curve, double factor_variance, const Dual& volatility,
                          double volatility_forward_slope);

// One instrument's problem in the bootstrap: the model price when sigma applies on the last
// `span` years before the instrument's expiry, after the earlier sigmas built up a factor
// variance of `variance_before` at the span's start, minus the market price at
// `market_vol`, which is computed once, when the objective is made. `curve` is read on the
// Hull-White clock.
class HwCalibrationObjective final : public ContFunc<double> {
 public:
  HwCalibrationObjective(const HullWhite& model, const CalibrationInstrument& instrument,
                         const InterestRatesTermStructure<double>& curve, double market_vol, Date reference_date,
                         double variance_before, double span);

  double call(double sigma) const override;
  double market_price() const { return market_price_; }
  // d call / d factor variance at the expiry when the variance is `factor_variance`.
  double variance_slope(double factor_variance) const;
  // The factor's variance at the expiry: the earlier variance decayed over the span, plus
  // sigma^2 (1 - e^(-2 a span)) / (2 a).
  double factor_variance(double sigma) const;

 private:
  const HullWhite& model_;
  const InterestRatesTermStructure<double>& curve_;
  // The instrument's terms do not depend on sigma: read once, as the market price. A caplet
  // has its accrual, a swaption its fixed leg.
  std::optional<double> caplet_accrual_;
  HullWhiteCalibrationParameters params_;
  std::vector<std::pair<double, double>> fixed_leg_;
  double market_price_;
  double decayed_variance_;
  double variance_per_unit_sigma_;
};

}  // namespace corvane
