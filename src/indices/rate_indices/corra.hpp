// CORRA, the Canadian overnight repo rate average.
// Conventions of CORRAIndex.
//
//   CORRAIndex().currency();   // Currency::CAD
#pragma once

#include "indices/rate_indices/tabled_rate_index.hpp"

namespace corvane {

class CORRAIndex final : public TabledRateIndex {
 protected:
  const RateIndexRow& row() const override;
};

}  // namespace corvane
