// ICP, the Chilean camera (overnight interbank) index, fixing on every day.
// Conventions of ICPIndex.
//
//   ICPIndex().currency();   // Currency::CLP
#pragma once

#include "indices/rate_indices/tabled_rate_index.hpp"

namespace corvane {

class ICPIndex final : public TabledRateIndex {
 protected:
  const RateIndexRow& row() const override;
};

}  // namespace corvane
