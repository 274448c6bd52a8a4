// €STR, the ECB's euro short-term rate, fixing on TARGET.
// Conventions of ESTRIndex.
//
//   ESTRIndex().currency();   // Currency::EUR
#pragma once

#include "indices/rate_indices/tabled_rate_index.hpp"

namespace corvane {

class ESTRIndex final : public TabledRateIndex {
 protected:
  const RateIndexRow& row() const override;
};

}  // namespace corvane
