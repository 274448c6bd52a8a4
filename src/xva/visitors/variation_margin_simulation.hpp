// VariationMarginSimulation: the variation-margin set-up of one netting set for a run:
// where, in the run's request list, the answers sit that accrue the collateral from one
// exposure date to the next and convert the netting set's value into the collateral
// currency; adjust_path runs a fresh margin account over one path's values.
//
//   VariationMarginSimulation vm{fx_request, remuneration_requests, csa};
//   std::vector<Dual> exposures = vm.adjust_path(values, path_responses);
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "ad/dual.hpp"
#include "models/market_model.hpp"
#include "xva/csa_terms.hpp"
#include "xva/variation_margin_account.hpp"

namespace corvane {

// Where an account's answers sit when each date's list holds only the answers due that
// date: per date k before the last, the remuneration answer's position on date k; per date,
// the collateral FX answer's position (empty without FX).
struct MarginAnswerPositions {
  std::vector<std::size_t> remuneration;
  std::vector<std::size_t> fx;
};

struct VariationMarginSimulation {
  // The FX request converting the base currency into the collateral currency; absent when
  // the collateral is held in the base currency.
  std::optional<std::size_t> fx_request;
  // One per exposure date after the first: entry k is the discount request on the
  // collateral curve dated at exposure date k + 1, answered on date k.
  std::vector<std::size_t> remuneration_requests;
  CsaTerms csa_terms;

  // The exposures after margin, one per value in date order. Without variation margin the
  // values unchanged. Otherwise the CSA amounts are checked as CsaTerms::validate does,
  // then each date's collateral accrues by 1 / the previous date's remuneration discount
  // factor and the call is made in the collateral currency. CvError::Evaluation "Missing
  // CSA remuneration discount" or "Missing CSA collateral FX rate" when an answer is
  // missing; CvError::InvalidValue "CSA remuneration discount must be finite and
  // positive" or "CSA collateral FX rate must be finite and positive" for a bad one.
  std::vector<Dual> adjust_path(std::span<const Dual> values, const PathResponses& responses) const;
  // The same with the answers found at `positions` instead of at the request indices, and
  // the calls meeting the minimum transfer amount as `call` says.
  std::vector<Dual> adjust_path(std::span<const Dual> values, const PathResponses& responses,
                                const MarginAnswerPositions& positions,
                                MinimumTransferCall call = MinimumTransferCall::AtMinimum) const;
  // Whether the smoothed twin of the calls differs from the rule: with a minimum transfer
  // amount above zero.
  bool smooths_minimum_transfer() const {
    return csa_terms.variation_margin && csa_terms.minimum_transfer_amount > 0.0;
  }
};

}  // namespace corvane
