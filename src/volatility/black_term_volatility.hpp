// bootstrap_black_term_volatility: the piecewise-constant instantaneous volatility whose
// integrated variance reproduces the Black total variance s^2 t of every calibration quote
// at its expiry, read from the calibration surface or cube at the quote's expiry (and
// tenor) and absolute strike.
//
//   auto sigma = bootstrap_black_term_volatility(configuration, store.volatility_elements(), reference, DayCounter::Actual365);
#pragma once

#include <optional>
#include <span>
#include <string>

#include "time/date.hpp"
#include "time/day_counter.hpp"
#include "volatility_indexing/strike.hpp"
#include "volatility/volatility_source.hpp"

namespace corvane {

class VolatilityCube;
class VolatilitySurface;
struct ModelCalibrationConfiguration;
struct VolatilityElementsView;

// The term volatility of a calibration configuration: its basket resolved against the
// surfaces and cubes of `elements` (resolve_instrument_ids, whose errors pass unchanged),
// then bootstrapped from its source with the basket's strike, as below.
PiecewiseConstantVolatility bootstrap_black_term_volatility(const ModelCalibrationConfiguration& configuration,
                                                            const VolatilityElementsView& elements, Date reference,
                                                            DayCounter day_counter);

// `instrument_ids` are the calibration basket's quote identifiers (resolved against the
// source); `basket_strike`, when given, replaces each quote's strike, and then a second
// quote with the expiry and tenor of an earlier one is skipped. InvalidValue, checked per
// quote in this order: "Black term-vol bootstrap requires Black (lognormal) vols, got a
// Normal quote: {id}", "Calibration quote {id} has no option expiry", "Black term-vol
// bootstrap requires absolute strikes (no forward curve available to resolve moneyness),
// got {None | Some(strike)} for {id}", (cube) "Calibration quote {id} has no tenor
// (required for cube lookup)", "Black term-vol bootstrap requires a Black (lognormal)
// surface, but the surface for {index} is Normal" (cube likewise), the lookup's own
// error, "Calibration quote {id} has non-positive expiry {t}"; then over the expiries in
// time order "Duplicate calibration expiry at t = {t}" and "Negative forward variance
// {increment} on ({t0}, {t1}]". A decrease of total variance within 1e-12 of it is
// rounding and gives a forward volatility of 0.
PiecewiseConstantVolatility bootstrap_black_term_volatility(std::span<const std::string> instrument_ids,
                                                            const std::optional<Strike>& basket_strike,
                                                            const VolatilitySurface& surface, Date reference,
                                                            DayCounter day_counter);
PiecewiseConstantVolatility bootstrap_black_term_volatility(std::span<const std::string> instrument_ids,
                                                            const std::optional<Strike>& basket_strike,
                                                            const VolatilityCube& cube, Date reference,
                                                            DayCounter day_counter);

}  // namespace corvane
