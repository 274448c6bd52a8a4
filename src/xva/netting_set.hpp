// NettingSet: the contingent claims of one client's trades under the client's CSA terms,
// discounted on the collateral curve. It has no name of its own: its name is its key in
// the map of netting sets an XVA run receives, an ordered map, so every walk over the
// netting sets goes by name.
//
//   std::map<std::string, NettingSet> sets;
//   sets.emplace("ClientA", NettingSet::with_csa_terms(std::move(claims), csa));
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "discounting/single_curve_csa_discount_policy.hpp"
#include "xva/contingent_claim.hpp"
#include "xva/csa_terms.hpp"

namespace corvane {

class NettingSet {
 public:
  // The claims and terms as given, and a CSA discount policy on the collateral index and
  // currency. Fails only for terms whose collateral index was changed, after they were
  // made, to one of another currency (SingleCurveCSADiscountPolicy's refusal).
  static NettingSet with_csa_terms(std::vector<ContingentClaim> claims, CsaTerms csa_terms);

  const std::vector<ContingentClaim>& claims() const noexcept { return claims_; }
  // The preprocessors rewrite the claims in place before a run.
  std::vector<ContingentClaim>& claims() noexcept { return claims_; }
  const std::optional<CsaTerms>& csa_terms() const noexcept { return csa_terms_; }
  // Places every claim: the collateral decides the curve of each flow.
  const SingleCurveCSADiscountPolicy& discount_policy() const noexcept { return discount_policy_; }

 private:
  NettingSet(std::vector<ContingentClaim> claims, CsaTerms csa_terms);

  std::vector<ContingentClaim> claims_;
  std::optional<CsaTerms> csa_terms_;
  SingleCurveCSADiscountPolicy discount_policy_;
};

using NettingSets = std::map<std::string, NettingSet>;

// The latest payment date of the claims (those already paid included), never earlier than
// `from`: the horizon of a netting set's exposure dates.
Date latest_payment_date(const std::vector<ContingentClaim>& claims, Date from);

// Each netting set's claims under its name, borrowed from the netting sets.
std::map<std::string, const std::vector<ContingentClaim>*> claims_by_name(const NettingSets& netting_sets);

}  // namespace corvane
