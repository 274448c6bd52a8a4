// SONIA, the Bank of England's sterling overnight rate, same-day on the UK settlement calendar.
// Conventions of SONIAIndex.
//
//   SONIAIndex().currency();   // Currency::GBP
#pragma once

#include "indices/rate_indices/tabled_rate_index.hpp"

namespace corvane {

class SONIAIndex final : public TabledRateIndex {
 protected:
  const RateIndexRow& row() const override;
};

}  // namespace corvane
