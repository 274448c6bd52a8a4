// TIBOR term rates; they fix on the weekends-only calendar, not the Japanese one.
// Conventions of Tibor3mIndex, Tibor6mIndex.
//
//   Tibor3mIndex().currency();   // Currency::JPY
#pragma once

#include "indices/rate_indices/tabled_rate_index.hpp"

namespace corvane {

class Tibor3mIndex final : public TabledRateIndex {
 protected:
  const RateIndexRow& row() const override;
};

class Tibor6mIndex final : public TabledRateIndex {
 protected:
  const RateIndexRow& row() const override;
};

}  // namespace corvane
