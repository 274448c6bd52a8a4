// TONAR, the Bank of Japan's uncollateralised overnight call rate.
// Conventions of TONARIndex.
//
//   TONARIndex().currency();   // Currency::JPY
#pragma once

#include "indices/rate_indices/tabled_rate_index.hpp"

namespace corvane {

class TONARIndex final : public TabledRateIndex {
 protected:
  const RateIndexRow& row() const override;
};

}  // namespace corvane
