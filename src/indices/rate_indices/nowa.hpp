// NOWA, the Norwegian overnight weighted average rate.
// Conventions of NOWAIndex.
//
//   NOWAIndex().currency();   // Currency::NOK
#pragma once

#include "indices/rate_indices/tabled_rate_index.hpp"

namespace corvane {

class NOWAIndex final : public TabledRateIndex {
 protected:
  const RateIndexRow& row() const override;
};

}  // namespace corvane
