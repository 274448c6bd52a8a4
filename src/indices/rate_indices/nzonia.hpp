// NZONIA, the New Zealand overnight interbank cash rate.
// Conventions of NZONIAIndex.
//
//   NZONIAIndex().currency();   // Currency::NZD
#pragma once

#include "indices/rate_indices/tabled_rate_index.hpp"

namespace corvane {

class NZONIAIndex final : public TabledRateIndex {
 protected:
  const RateIndexRow& row() const override;
};

}  // namespace corvane
