// The bootstrap residuals: how far each calibration instrument is from repricing its quote
// on the curves of a bootstrap step (zero when the curve fits), and the derivative of that
// residual in the instrument's own quote, which the bootstrap's quote sensitivities need.
// Residuals are in the instrument's own unit: a rate for deposits and futures, a price per
// price base for bonds, a present value for swaps, an FX rate for FX forwards.
//
//   std::vector<double> r = calibration_residuals(step, configuration_instruments);
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "instruments/cashflows/leg.hpp"
#include "quotes/calibration_instrument.hpp"
#include "rates/bootstrapping/bootstrap_step.hpp"
#include "rates/bootstrapping/bootstrapped_curve.hpp"
#include "rates/bootstrapping/reduced_residual_term.hpp"

namespace corvane {

// One residual per instrument, in order. The first failure stops the evaluation and comes
// back wrapped in the context "pricing calibration instrument '{quote identifier}'".
std::vector<double> calibration_residuals(const BootstrapStep& step, std::span<const CalibrationInstrument> instruments);

// The residual of one instrument. Option instruments cannot fix a yield curve: InvalidValue
// "Calibration Instrumet of type {kind} is not supported for curve bootstrapping.", the
// misspelling kept because callers match the text.
double calibration_residual(const BootstrapStep& step, const CalibrationInstrument& instrument);
// The same, its failure wrapped as calibration_residuals wraps it.
double calibration_residual_in_context(const BootstrapStep& step, const CalibrationInstrument& instrument);

// Swaps of every kind reprice as a sum of one term per cash flow of their legs (leg 0's
// flows first, then leg 1's; a cross-currency swap's foreign terms converted at spot).
// Only the terms whose dates fall next to a moved node move with it, which a
// finite-difference Jacobian uses: it reprices those alone. The number of terms, 0 for an
// instrument whose residual is no such sum.
std::size_t residual_term_count(const CalibrationInstrument& instrument);
// The sum of the given terms; for an instrument with terms only. Floating coupons keep the
// rate set, as in a full evaluation.
double residual_terms(const BootstrapStep& step, const CalibrationInstrument& instrument,
                      std::span<const std::size_t> terms);

// The reduced form of term `term` (numbered as for residual_terms) on the curves of `step`,
// or none for a term of another kind (a term-rate or compounded-by-day coupon, a
// cross-currency swap's). A curve the term needs and `step` lacks fails as in
// residual_terms.
std::optional<ReducedResidualTerm> reduce_residual_term(const BootstrapStep& step,
                                                        const CalibrationInstrument& instrument, std::size_t term);

// Whether the instrument's residual may convert through an FX spot (FX forwards and
// cross-currency swaps, and the option kinds no residual accepts): the only way a residual
// reads the FX store.
bool reads_fx_spot(const CalibrationInstrument& instrument);

// dR/dq of one instrument: -1 for deposits, FX forwards and price-quoted bonds, +0.01 for
// futures, the annuity of the quoted leg for swaps, a central difference for yield-quoted
// bonds; InvalidValue "Unsupported instrument type for quote sensitivity" otherwise.
double quote_sensitivity(const BootstrapStep& step, const CalibrationInstrument& instrument);

// The signed present value of a leg: each cash flow's amount times the discount factor at
// its payment date, received flows positive. Floating coupons take their rate from
// `forward` (a term forward or the compounded overnight rate, with past fixings from the
// step) and keep it as their fixing. Option-embedded and constant cash flows are refused.
double leg_pv(const BootstrapStep& step, const Leg<double>& leg, const BootstrappedCurve& discount,
              const BootstrappedCurve* forward);

// Leg 0 then leg 1, each on its own discount and forward curves: the PV of a two-legged
// single-currency swap.
double fixed_float_pv(const BootstrapStep& step, const Leg<double>& first, const Leg<double>& second);

// The price of a bond's fixed leg on `curve` in units of `price_base`: coupons and
// redemptions per unit of disbursed notional (100 is par for a price base of 100).
double fixed_leg_price(const BootstrapStep& step, const Leg<double>& leg, const BootstrappedCurve& curve,
                       double price_base);

// The price implied by a flat yield under the leg's rate definition, discounting from the
// initial disbursement date.
double yield_price(const BootstrapStep& step, const Leg<double>& leg, double price_base, double yield);

// The derivative of the leg's PV in its fixed rate: the signed sum of accrual fraction ×
// notional × discount factor over its fixed coupons.
double fixed_leg_annuity(const Leg<double>& leg, const BootstrapStep& step);
// The same over the floating coupons: the derivative of the leg's PV in its spread.
double floating_leg_annuity(const Leg<double>& leg, const BootstrapStep& step);

}  // namespace corvane
