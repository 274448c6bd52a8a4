/*
 * Turns one path of netting set values into the exposures left once margin has been called. For
 * each date it looks up an accrual factor and an FX rate among the path's responses, then feeds
 * the converted value to a margin account. The shorter adjust_path only builds the positions from
 * the request indices and hands over to the longer one. Dates must be taken in order, because the
 * same account is carried from one to the next.
 */
#include "xva/visitors/variation_margin_simulation.hpp"

#include <cmath>

#include "utils/cv_error.hpp"

namespace corvane {
namespace {

bool finite_positive(const Dual& x) { return std::isfinite(x.value()) && x.value() > 0.0; }

// 1 / the collateral curve's discount factor over the step that ends at date i.
Dual accrual_factor(const MarginAnswerPositions& at, std::size_t i, const PathResponses& responses) {
  // No step ends at the first date, so nothing accrues; returning here also keeps the unsigned i -
  // 1 from wrapping round.
  if (i == 0) return Dual::constant(1.0);
  const std::size_t step = i - 1;
  const SimulationResponse<Dual>* answer = nullptr;
  // The step's discount is answered on the date it starts: for i = 3 this reads responses[2] at
  // remuneration[2]. A list that is too short leaves the pointer null and ends in the same error
  // as an absent discount.
  if (step < at.remuneration.size() && step < responses.size()) {
    const std::size_t k = at.remuneration[step];
    if (k < responses[step].size()) answer = &responses[step][k];
  }
  if (answer == nullptr || !answer->discount) throw CvError::evaluation("Missing CSA remuneration discount");
  if (!finite_positive(*answer->discount)) {
    throw CvError::invalid_value("CSA remuneration discount must be finite and positive");
  }
  return 1.0 / *answer->discount;
}

// Units of the base currency per unit of the collateral currency at date i.
Dual collateral_fx(const MarginAnswerPositions& at, bool converted, std::size_t i, const PathResponses& responses) {
  if (!converted) return Dual::constant(1.0);
  const SimulationResponse<Dual>* answer = nullptr;
  // The order of the tests matters: at.fx[i] is read only once i is known to lie inside both
  // lists.
  if (i < responses.size() && i < at.fx.size() && at.fx[i] < responses[i].size()) answer = &responses[i][at.fx[i]];
  if (answer == nullptr || !answer->fx) throw CvError::evaluation("Missing CSA collateral FX rate");
  if (!finite_positive(*answer->fx)) throw CvError::invalid_value("CSA collateral FX rate must be finite and positive");
  return *answer->fx;
}

}  // namespace

std::vector<Dual> VariationMarginSimulation::adjust_path(std::span<const Dual> values,
                                                         const PathResponses& responses) const {
  MarginAnswerPositions at;
  at.remuneration = remuneration_requests;
  // One request index serves each date, so it is repeated once per value; without FX the list
  // stays empty and is not read.
  if (fx_request) at.fx.assign(values.size(), *fx_request);
  return adjust_path(values, responses, at);
}

std::vector<Dual> VariationMarginSimulation::adjust_path(std::span<const Dual> values, const PathResponses& responses,
                                                         const MarginAnswerPositions& positions,
                                                         MinimumTransferCall call) const {
  // Returns before validate, so with margin off neither the CSA amounts nor the responses are
  // examined.
  if (!csa_terms.variation_margin) return {values.begin(), values.end()};
  csa_terms.validate();
  // Local to the call, so no collateral carries over from one path to another.
  VariationMarginAccount<Dual> account(csa_terms.counterparty_threshold, csa_terms.own_threshold,
                                       csa_terms.minimum_transfer_amount, call);
  std::vector<Dual> exposures;
  exposures.reserve(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    const Dual accrual = accrual_factor(positions, i, responses);
    const Dual fx = collateral_fx(positions, fx_request.has_value(), i, responses);
    const Dual in_collateral = values[i] / fx;
    // The same rate converts back: at 1.1, a value of 110 enters the account as 100, and a
    // remaining exposure of 5 leaves as 5.5.
    exposures.emplace_back(account.exposure_after_call(in_collateral, accrual) * fx);
  }
  return exposures;
}

}  // namespace corvane
