// FixedRateBondTerms: the terms of a fixed rate bond as plain values, without a number type: what
// MakeFixedRateBond holds and builds from, and what a caller fills once to build the same
// contract over double and over Dual. A field left empty is one the builder reports or defaults.
//
//   MakeFixedRateBond<double> builder{FixedRateBondTerms{ ... }};
#pragma once

#include <optional>
#include <string>

#include "currencies/currency.hpp"
#include "indices/market_index.hpp"
#include "instruments/cashflows/payment_structure.hpp"
#include "instruments/rates/leg_conventions.hpp"
#include "rates/conventions/rate_definition.hpp"
#include "time/conventions.hpp"
#include "time/date.hpp"

namespace corvane {

struct FixedRateBondTerms {
  std::optional<std::string> identifier;
  std::optional<double> rate;
  std::optional<double> units;
  std::optional<double> notional;
  std::optional<MarketIndex> discount_index;
  std::optional<RateDefinition> rate_definition;
  std::optional<Date> start_date;
  std::optional<Date> maturity_date;
  std::optional<Date> first_coupon_date;
  std::optional<Frequency> payment_frequency;
  std::optional<PaymentStructure> payment_structure;
  std::optional<Currency> currency;
  LegConventions conventions;
};

}  // namespace corvane
