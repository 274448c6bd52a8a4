// TabledRateIndex: the shared body of the rate-index conventions types. Each index type
// supplies one constant row; every operation of RateIndexDetails reads it, so the
// conventions of all indices sit in plain tables, one per index family.
//
//   class SONIAIndex final : public TabledRateIndex { const RateIndexRow& row() const override; };
#pragma once

#include <cstdint>

#include "indices/rate_index_details.hpp"

namespace corvane {

struct RateIndexRow {
  MarketIndexKind index;
  Currency currency;
  // A maker of Calendar itself (Calendar::target), or the file's own where it picks a market.
  Calendar (*make_calendar)();
  DayCounter day_counter;
  Frequency frequency;
  std::int32_t fixing_lag;
  bool in_arrears;
};

// Every rate index quotes simple rates.
class TabledRateIndex : public RateIndexDetails {
 public:
  std::string_view name() const override;
  QuoteType quote_type() const override { return QuoteType::RateIndex; }
  Currency currency() const override { return row().currency; }
  Calendar calendar() const override { return row().make_calendar(); }
  RateDefinition rate_definition() const override;
  std::int32_t fixing_lag() const override { return row().fixing_lag; }
  MarketIndex market_index() const override { return row().index; }
  bool is_in_arrears() const override { return row().in_arrears; }

 protected:
  virtual const RateIndexRow& row() const = 0;
};

}  // namespace corvane
