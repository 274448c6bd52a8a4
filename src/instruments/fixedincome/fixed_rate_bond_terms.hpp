// FixedRateBondTerms: the terms of a fixed-rate bond as plain values, free of any number
// type. MakeFixedRateBond holds one and builds from it, so one record builds the contract over
// double and over Dual alike. An empty field is one build() reports as missing or defaults.
//
//   const FixedRateBond<Dual> fixed_rate_bond = MakeFixedRateBond<Dual>(terms).build();
#pragma once

#include <optional>
#include <string>

#include "currencies/currency.hpp"
#include "indices/market_index.hpp"
#include "instruments/cashflows/payment_structure.hpp"
#include "instruments/rates/leg_conventions.hpp"
#include "rate_conventions/rate_definition.hpp"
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
