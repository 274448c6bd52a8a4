// ClaimPreprocessor: one step that brings a contingent claim up to date before a
// simulation, such as filling in a rate already fixed. It changes the claim in place and
// cannot fail: what it cannot find it leaves for the simulation.
//
//   for (auto& p : preprocessors) p->process(claim);
#pragma once

#include "xva/contingent_claim.hpp"

namespace corvane {

class ClaimPreprocessor {
 public:
  virtual ~ClaimPreprocessor() = default;
  virtual void process(ContingentClaim& claim) const = 0;

 protected:
  ClaimPreprocessor() = default;
  ClaimPreprocessor(const ClaimPreprocessor&) = default;
  ClaimPreprocessor& operator=(const ClaimPreprocessor&) = default;
};

}  // namespace corvane
