// ClaimCompressionPreprocessor: merges the known amounts of a netting set that are paid on
// the same date in the same currency (and FX currency) into one claim, so the simulation
// values one payment instead of many. Claims of every other kind are kept as they are.
//
//   ClaimCompressionPreprocessor::compress(netting_set.claims());
#pragma once

#include <vector>

#include "xva/contingent_claim.hpp"

namespace corvane {

class ClaimCompressionPreprocessor {
 public:
  // The known amounts first, grouped in the order each group first appears, then the other
  // claims in their former order. A group of one claim is kept unchanged; a larger one
  // becomes one claim "compressed", leg 0, notional 1, receiving, whose amount is the sum
  // of ±notional × amount over the group, in group order.
  static void compress(std::vector<ContingentClaim>& claims);
};

}  // namespace corvane
