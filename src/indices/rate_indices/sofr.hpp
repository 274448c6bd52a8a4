// SOFR indices: the New York Fed's secured overnight rate, its compounded average, and CME Term
// SOFR; all fix on the US government securities calendar, one day after the fixing date.
// Conventions of SOFRIndex, SOFRCompoundedIndex, TermSOFR1mIndex, TermSOFR3mIndex, TermSOFR6mIndex, TermSOFR12mIndex.
//
//   SOFRIndex().currency();   // Currency::USD
#pragma once

#include "indices/rate_indices/tabled_rate_index.hpp"

namespace corvane {

class SOFRIndex final : public TabledRateIndex {
 protected:
  const RateIndexRow& row() const override;
};

class SOFRCompoundedIndex final : public TabledRateIndex {
 protected:
  const RateIndexRow& row() const override;
};

class TermSOFR1mIndex final : public TabledRateIndex {
 protected:
  const RateIndexRow& row() const override;
};

class TermSOFR3mIndex final : public TabledRateIndex {
 protected:
  const RateIndexRow& row() const override;
};

class TermSOFR6mIndex final : public TabledRateIndex {
 protected:
  const RateIndexRow& row() const override;
};

class TermSOFR12mIndex final : public TabledRateIndex {
 protected:
  const RateIndexRow& row() const override;
};

}  // namespace corvane
