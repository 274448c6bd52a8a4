// The law of one step of the LGM market model's factors, from their values at t to those at
// t'. Over any step the rate factors, the log FX spots and the log equity spots move by
// jointly Gaussian increments: their covariance is written in closed form for
// piecewise-constant sigmas (integrals of alpha and of the short rates' responses
// H(t') - H(s) over the step, correlated by the model's correlation), and their means are the
// ones under which every deflated asset stays a martingale (the domestic factor has none, a
// foreign factor its quanto drift, a spot its forward's). A path drawn from it is the model's
// whatever the length of its steps: a value does not move with the dates a path stops on.
//
//   layout.steps[k] = lgm_step_shapes(layout, t, t_next);  // once per layout, plain numbers
//   record_step_terms(layout, layout.steps[k], ends, terms.steps[k]);  // on the tape
#pragma once

#include <span>
#include <vector>

#include "models/lgm/lgm_path_layout.hpp"

namespace corvane {

// A step shorter than this (two equal dates, a first date on the reference date) moves nothing.
inline constexpr double kLgmNoStep = 1e-14;

// One rate component's parts at the two ends of a step, as the path's answers use them.
struct LgmStepEnds {
  Dual h_start;         // H(t)
  Dual h_end;           // H(t')
  Dual zeta_start;      // zeta(t)
  Dual discount_start;  // P(0, t)
  Dual discount_end;    // P(0, t')
};

// The curve an FX factor's forward grows on at the two ends of a step: P_f(0, t), P_f(0, t').
struct LgmForwardEnds {
  Dual discount_start;
  Dual discount_end;
};

// The plain-number integrals of the step [t, t_end] that the covariance of the layout's
// factors reads (none for a step shorter than kLgmNoStep): found once per layout, since they
// depend on the times, the sigmas' pillars, the mean reversions and the correlation alone.
LgmStepShapes lgm_step_shapes(const LgmPathLayout& layout, double t, double t_end);

// The covariance of the increments of the layout's factors over the step of `shapes`, in
// factor order (n_factors rows of n_factors), on the calling thread's tape. Rate factor r's
// increment is the integral of alpha_r dW_r; an FX factor's is its log spot's, the integral
// of (H_d(t') - H_d(s)) alpha_d dW_d - (H_f(t') - H_f(s)) alpha_f dW_f + sigma dW_X (the
// domestic and foreign short rates' part, integrated over the step, and the spot's own); an
// equity's the same without the foreign part. The sigmas, the spots' volatilities and each
// mean reversion carry their sensitivities.
std::vector<Dual> lgm_step_covariance(const LgmPathLayout& layout, const LgmStepShapes& shapes);

// The step's terms: its covariance's lower Cholesky factor and the drifts that make the
// deflated foreign bonds and spots martingales, from `ends`, one per rate factor, and
// `forwards`, one per FX factor: each spot's drift carries the forward of its curve (the
// foreign bond on it, converted at the spot and deflated, stays a martingale). A zero
// variance (a sigma of zero) gives an empty Cholesky column rather than an infinite
// derivative. Curve failures are not met here: the ends hold what the curves gave.
void record_step_terms(const LgmPathLayout& layout, const LgmStepShapes& shapes, std::span<const LgmStepEnds> ends,
                       std::span<const LgmForwardEnds> forwards, LgmStepTerms& step);

// The step's law under the measure whose density against the model's own over the step is
// exp(c e_0 - c^2 Var(e_0) / 2), e_0 the domestic factor's increment: that of a numeraire
// N exp(c x_0 - c^2 zeta_0 / 2) moved by `shift` c. Every increment's mean (the rate factors',
// the log spots') moves by c Cov(e_j, e_0), read from the step's Cholesky factor as L_j0 L_00
// (row 0 holds L_00 alone); the covariance stays. A step that moves nothing, or holds a curve
// failure, is left as it is.
void tilt_step_terms(const LgmPathLayout& layout, const Dual& shift, LgmStepTerms& step);

}  // namespace corvane
