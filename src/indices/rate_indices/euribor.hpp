// EURIBOR term rates, fixed two TARGET days before the start of accrual.
// Conventions of Euribor1mIndex, Euribor3mIndex, Euribor6mIndex, Euribor12mIndex.
//
//   Euribor1mIndex().currency();   // Currency::EUR
#pragma once

#include "indices/rate_indices/tabled_rate_index.hpp"

namespace corvane {

class Euribor1mIndex final : public TabledRateIndex {
 protected:
  const RateIndexRow& row() const override;
};

class Euribor3mIndex final : public TabledRateIndex {
 protected:
  const RateIndexRow& row() const override;
};

class Euribor6mIndex final : public TabledRateIndex {
 protected:
  const RateIndexRow& row() const override;
};

class Euribor12mIndex final : public TabledRateIndex {
 protected:
  const RateIndexRow& row() const override;
};

}  // namespace corvane
