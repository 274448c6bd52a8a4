// The layout of the LGM market model's paths: everything path generation looks up,
// resolved once per rebuild of the model (the factors in order, the time grid, each date's
// requests with their components and factors), and the path-independent terms of every
// answer, recorded once so that a path pays one node per part of an answer.
//
//   const LgmPathLayout& layout = model.layout();
//   const LgmResolvedRequest& r = layout.resolved_requests[layout.request_layout[k][m]];
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "currencies/currency.hpp"
#include "indices/market_index.hpp"
#include "models/lgm/lgm_components.hpp"
#include "time/date.hpp"
#include "utils/cv_error.hpp"

namespace corvane {

// Where an exchange rate on a path comes from: the constant 1 (the domestic currency), the
// spot of an FX factor, or nowhere (a currency the model does not simulate).
struct LgmFxSource {
  enum Kind : std::uint8_t { One, Factor, Missing } kind = One;
  std::size_t fx_position = 0;  // position in fx_currencies for Factor
  Currency currency = Currency::USD;
};

// One request with everything path generation needs looked up once per layout rebuild.
struct LgmResolvedRequest {
  std::optional<Date> cut_off;
  // Forward part: no model means an empty answer.
  bool has_forward = false;
  const LgmRateModel<Dual>* forward_model = nullptr;
  std::size_t forward_factor = 0;
  double forward_start = 0.0;
  double forward_end = 0.0;
  // The period's year fraction on the index's own day count: the forward is the simple
  // rate the index would fix at, which a coupon on that index accrues with the same count.
  double forward_accrual = 0.0;
  // FX part: the value of `fx_of` in `fx_in` (the domestic currency when the target is absent).
  bool has_fx = false;
  LgmFxSource fx_of;
  LgmFxSource fx_in;
  // Discount part.
  bool has_discount = false;
  const LgmRateModel<Dual>* discount_model = nullptr;
  std::size_t discount_factor = 0;
  double discount_time = 0.0;
  // Spot part: an FX factor's or an equity factor's spot, or empty.
  bool has_spot = false;
  Date spot_date;
  enum SpotKind : std::uint8_t { SpotEmpty, SpotFx, SpotEquity } spot_kind = SpotEmpty;
  std::size_t spot_position = 0;
};

// One FX factor's step: the FX component, its foreign rate component and factor, the curve
// its forward grows on (the FX component's forward curve, none for the foreign component's
// own), and whether this FX currency is the one whose drift moves that factor on each step.
struct LgmFxStep {
  const LgmFxModel<Dual>* fx = nullptr;
  const LgmRateModel<Dual>* foreign = nullptr;
  std::size_t foreign_factor = 0;
  const InterestRatesTermStructure<Dual>* forward_curve = nullptr;
  bool moves_foreign_factor = false;
};

// The path-independent part of one answer, so that a path pays one node per part: a bond
// is a exp(b x), an instantaneous forward a + b x, a simple forward (a exp(b x) - 1) / accrual,
// with x the factor on the path.
// Every path reads every answer's terms, so they are kept compact: the kinds side by side
// and a failure, which is rare, held apart.
struct LgmAnswerTerms {
  enum Forward : std::uint8_t { NoForward, Instantaneous, Simple } forward = NoForward;
  enum Discount : std::uint8_t { NoDiscount, DiscountOne, Bond } discount = NoDiscount;
  Dual forward_a;
  Dual forward_b;
  double forward_accrual = 0.0;
  std::shared_ptr<const CvError> forward_error;  // a curve failure, which ends the path that meets it
  Dual discount_a;
  Dual discount_b;
};

// The domestic numeraire of one date is scale exp(h x), x the domestic factor on the date;
// under a rolled numeraire (lgm_rolled_numeraire.hpp) it is the numeraire of the date its step
// starts from times scale exp(h x), x the domestic factor where the step starts.
struct LgmDateTerms {
  Dual numeraire_scale;
  Dual h;
  std::optional<CvError> error;
};

// The law of one step of a path, from the factors at its start to those at its end: the
// increments are Gaussian, drawn as the step's drift plus the lower Cholesky factor of the
// step's covariance times the step's independent normals (factor order). A rate factor moves
// to x + drift + noise; a spot to S exp(drift + domestic_h_step x_0 - foreign_h_step x_f +
// noise) with the factors at the step's start (no foreign part for an equity).
struct LgmStepTerms {
  bool moves = false;  // false for a step of no length (or one that goes back in time)
  std::vector<Dual> factor_drift;    // per rate factor
  std::vector<Dual> spot_drift;      // per FX factor, then per equity factor
  Dual domestic_h_step;              // H_0(t') - H_0(t)
  std::vector<Dual> foreign_h_step;  // per FX factor, of its foreign rate component
  std::vector<Dual> cholesky;        // the lower triangle by rows, row r from r (r + 1) / 2
  // A curve failure, which ends the path that meets it.
  std::shared_ptr<const CvError> error;
};

struct LgmPathTerms {
  std::vector<LgmDateTerms> dates;
  std::vector<std::vector<LgmAnswerTerms>> answers;  // parallel to request_layout
  std::vector<LgmStepTerms> steps;  // step k ends on evaluation date k
};

// The plain-number part of one step's covariance, found once per layout (lgm_step_law.hpp):
// for each pair of loading shapes the covariance reads, the integral over each piece of the
// step (where every sigma is constant) of their product without the sigmas, with its
// derivatives in the two shapes' mean reversions. A path's terms multiply in the sigmas.
struct LgmStepIntegral {
  std::uint8_t shape_a = 0;
  std::uint8_t shape_b = 0;
  std::size_t rate_a = 0;
  std::size_t rate_b = 0;
  std::vector<std::array<double, 3>> pieces;  // value, d / d lambda_a, d / d lambda_b
};

struct LgmStepShapes {
  bool moves = false;  // false for a step of no length (or one that goes back in time)
  double start = 0.0;
  double end = 0.0;
  std::vector<std::vector<std::size_t>> sigma_pillars;  // per piece: each rate factor's pillar in force
  std::vector<LgmStepIntegral> integrals;
};

// The derived layout, replaced whole by the rebuilds.
struct LgmPathLayout {
  std::vector<double> times;  // 0, then the year fraction of each evaluation date
  // Per evaluation date: where its step starts, as a position in `times` (the date before it,
  // or for a branch the last date the path went on from), and the step of the draws it takes
  // (lgm_path_context.hpp). Without branches a date's step starts at the date before and
  // takes the draws of its own position.
  std::vector<std::size_t> step_starts;
  std::vector<std::uint64_t> draw_steps;
  std::vector<bool> branches;
  std::vector<MarketIndex> rate_indices;
  std::vector<Currency> fx_currencies;
  std::vector<std::string> equity_names;
  std::size_t n_factors = 0;
  // The correlation of the factors' Brownian motions in factor order: the model's, or the
  // identity when it has none.
  std::vector<std::vector<double>> correlation;
  std::vector<std::vector<std::size_t>> request_layout;
  // Looked up once per rebuild for path generation.
  const LgmRateModel<Dual>* domestic_model = nullptr;
  std::vector<const LgmRateModel<Dual>*> factor_models;  // the rate component of each rate factor
  std::vector<LgmStepShapes> steps;  // step k ends on evaluation date k
  std::vector<LgmFxStep> fx_steps;
  std::vector<const LgmEquityModel<Dual>*> equity_steps;
  std::vector<LgmResolvedRequest> resolved_requests;
  // The time of the zero bond the domestic numeraire is moved to (lgm_numeraire_horizon.hpp);
  // none for the model's own numeraire.
  std::optional<double> numeraire_horizon;
  // Whether the domestic numeraire is rolled over the evaluation dates instead
  // (lgm_rolled_numeraire.hpp); never together with a horizon.
  bool rolled_numeraire = false;
  // The terms recorded by the last rebuild (none above the model's stored answer limit),
  // with a leaf recorded after them: while that leaf is live on the generating thread's
  // tape, so are the terms, else each path records its own.
  std::optional<LgmPathTerms> terms;
  bool terms_recorded = false;
  Dual terms_sentinel;
  // A layout that cannot be simulated (a missing component, a correlation of the wrong
  // size): the error every path reports.
  std::optional<CvError> error;
};

}  // namespace corvane
