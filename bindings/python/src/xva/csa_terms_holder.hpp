// The C++ object behind a Python CsaTerms: one validated core record, never changed.
//
//   if (const CsaTermsHolder* csa = held<CsaTermsHolder>(obj)) use(csa->terms);
#pragma once

#include "xva/csa_terms.hpp"

namespace corvane {

struct CsaTermsHolder {
  CsaTerms terms;
};

}  // namespace corvane
