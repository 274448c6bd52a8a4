/*
 * Pairs claims with the discount policy derived from their collateral terms, and offers helpers
 * over claims and named sets.
 */
#include "xva/netting_set.hpp"

#include <algorithm>
#include <utility>

namespace corvane {

NettingSet::NettingSet(std::vector<ContingentClaim> claims, CsaTerms csa_terms)
    : claims_(std::move(claims)),
      discount_policy_(csa_terms.collateral_index, csa_terms.collateral_currency) {
  // Moved in the body, not the initialiser list: csa_terms_ is declared before discount_policy_,
  // so moving it there would empty the terms before the policy reads them.
  csa_terms_ = std::move(csa_terms);
}

NettingSet NettingSet::with_csa_terms(std::vector<ContingentClaim> claims, CsaTerms csa_terms) {
  return NettingSet(std::move(claims), std::move(csa_terms));
}

Date latest_payment_date(const std::vector<ContingentClaim>& claims, Date from) {
  Date latest = from;
  for (const ContingentClaim& claim : claims) latest = std::max(latest, claim.payment_date());
  return latest;
}

std::map<std::string, const std::vector<ContingentClaim>*> claims_by_name(const NettingSets& netting_sets) {
  std::map<std::string, const std::vector<ContingentClaim>*> out;
  // The pointers hold only while the netting sets stay in the map.
  for (const auto& [name, netting_set] : netting_sets) out.emplace(name, &netting_set.claims());
  return out;
}

}  // namespace corvane
