// RateIndexDetails: the market conventions of a rate index (its currency, fixing
// calendar, quoting rate definition, fixing lag and whether it fixes in arrears), handed
// out by MarketIndex::rate_index_details as the one place where they are decided.
//
//   auto details = MarketIndex(MarketIndexKind::SOFR).rate_index_details();  // details->currency() == USD
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "currencies/currency.hpp"
#include "indices/market_index.hpp"
#include "rate_conventions/rate_definition.hpp"
#include "time/calendar.hpp"

namespace corvane {

// What kind of quote an index's data is; rate indices are the only kind so far.
enum class QuoteType : std::uint8_t { RateIndex = 2 };

class MarketIndexDetails {
 public:
  virtual ~MarketIndexDetails() = default;
  // The index's display text ("EURIBOR3m").
  virtual std::string_view name() const = 0;
  virtual QuoteType quote_type() const = 0;
};

class RateIndexDetails : public MarketIndexDetails {
 public:
  virtual Currency currency() const = 0;
  // A new calendar on every call, without added or removed holidays.
  virtual Calendar calendar() const = 0;
  virtual RateDefinition rate_definition() const = 0;
  // Business days between fixing and start of accrual.
  virtual std::int32_t fixing_lag() const = 0;
  virtual MarketIndex market_index() const = 0;
  // True for the overnight indices, which fix at the end of each accrual day.
  virtual bool is_in_arrears() const = 0;
};

// The day count an index's rate is quoted on, so the one its coupons accrue and its
// forwards are annualised with; Actual/360, the money-market count, for an index without
// rate conventions.
DayCounter rate_day_counter(const MarketIndex& index);

// A rate index's currency, as its conventions give it, without allocating them; an index of
// another kind fails as rate_index_details does.
Currency rate_index_currency(const MarketIndex& index);

// The currency of the flows a curve of `index` forwards or discounts: a rate index's own, the
// first (the flows') currency of a collateral curve; none for any other index.
std::optional<Currency> curve_currency(const MarketIndex& index);

// The overnight rate of `currency`, the one its collateral earns by market practice (SOFR for
// USD, ESTR for EUR); none for a currency with no overnight index among the rate indices.
std::optional<MarketIndex> overnight_index(Currency currency);

}  // namespace corvane
