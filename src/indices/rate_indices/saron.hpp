// SARON, the Swiss average overnight rate.
// Conventions of SARONIndex.
//
//   SARONIndex().currency();   // Currency::CHF
#pragma once

#include "indices/rate_indices/tabled_rate_index.hpp"

namespace corvane {

class SARONIndex final : public TabledRateIndex {
 protected:
  const RateIndexRow& row() const override;
};

}  // namespace corvane
