// One netting set under a SOFR collateral agreement in USD, for engine tests whose book is a
// single set: the agreement's spreads and recovery, and the set built from it.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "xva/netting_set.hpp"

namespace corvane::testing {

inline CsaTerms sofr_csa(double credit_spread = 0.02, double recovery = 0.4, double funding_spread = 0.01) {
  CsaTerms csa{MarketIndex(MarketIndexKind::SOFR), Currency::USD};
  csa.credit_spread = credit_spread;
  csa.recovery = recovery;
  csa.funding_spread = funding_spread;
  return csa;
}

inline NettingSets one_netting_set(const std::string& name, std::vector<ContingentClaim> claims,
                                   CsaTerms csa = sofr_csa()) {
  NettingSets sets;
  sets.emplace(name, NettingSet::with_csa_terms(std::move(claims), std::move(csa)));
  return sets;
}

}  // namespace corvane::testing
