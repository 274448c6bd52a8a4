// The C++ object behind a Python CsaTerms: one validated core record, never changed.
//
//   if (const CsaTermsHolder* csa = held<CsaTermsHolder>(obj)) use(csa->terms);
#pragma once

#include <string>

#include "xva/csa_terms.hpp"

namespace corvane {

struct CsaTermsHolder {
  CsaTerms terms;
};

// The repr of CsaTerms, which a netting set's repr shows too: "CsaTerms(collateral_index=SOFR,
// collateral_currency=USD, credit_spread=0.01, recovery=0.4, funding_spread=0)".
std::string csa_terms_repr(const CsaTerms& terms);

}  // namespace corvane
