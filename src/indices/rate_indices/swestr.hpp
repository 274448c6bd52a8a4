// SWESTR, the Riksbank's Swedish krona short-term rate.
// Conventions of SWESTRIndex.
//
//   SWESTRIndex().currency();   // Currency::SEK
#pragma once

#include "indices/rate_indices/tabled_rate_index.hpp"

namespace corvane {

class SWESTRIndex final : public TabledRateIndex {
 protected:
  const RateIndexRow& row() const override;
};

}  // namespace corvane
