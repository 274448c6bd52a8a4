// AONIA, the Australian interbank overnight cash rate.
// Conventions of AONIAIndex.
//
//   AONIAIndex().currency();   // Currency::AUD
#pragma once

#include "indices/rate_indices/tabled_rate_index.hpp"

namespace corvane {

class AONIAIndex final : public TabledRateIndex {
 protected:
  const RateIndexRow& row() const override;
};

}  // namespace corvane
