// CreditCurveConfiguration: one credit curve for the credit bootstrapper to strip from CDS
// quotes: the index that keys it, its currency, the yield curve that discounts the CDS
// legs, the recovery rate, the premium frequency, the quote identifiers, and the day
// counter, interpolator and extrapolation of the survival curve. Read from JSON and
// Python dicts (unknown keys skipped) and written back.
//
//   auto config = read_json_text<CreditCurveConfiguration>(R"({"market_index": {"Credit": "ACME"}, "currency": "USD", "discount_index": "SOFR", "recovery": 0.4})");
#pragma once

#include <string>
#include <vector>

#include "currencies/currency.hpp"
#include "indices/market_index.hpp"
#include "math/interpolation/interpolator.hpp"
#include "time/conventions.hpp"
#include "time/day_counter.hpp"

namespace corvane {

class RecordReader;
struct JsonNode;

struct CreditCurveConfiguration {
  MarketIndex market_index;
  Currency currency;
  // The curve both legs of every quote's CDS are discounted on: a curve of the currency's
  // flows, and the one a CDS priced on the curve must be discounted on for the quotes to
  // price back at par.
  MarketIndex discount_index;
  // A fraction of notional (0.4 for 40%), in [0, 1).
  double recovery;
  DayCounter day_counter = DayCounter::Actual360;
  Frequency premium_frequency = Frequency::Quarterly;
  Interpolator interpolator = Interpolator::LogLinear;
  bool enable_extrapolation = true;
  std::vector<std::string> quotes;

  // The first four keys are required, in that order; what is read is then validated.
  static CreditCurveConfiguration read(RecordReader& r);

  // Refuses, in this order, a discount index of another currency's flows
  // (require_discount_index_of_currency: "CreditCurveConfiguration CREDIT:ACME discount_index
  // SOFR is a USD rate, but currency is EUR, ..."), and a recovery outside [0, 1), NaN
  // included: InvalidValue "CreditCurveConfiguration CREDIT:ACME recovery must be in [0, 1),
  // got 40: a recovery is a fraction of the notional, so 40 % is 0.4", the hint given for a
  // recovery that reads as a percentage (above 1, up to 100).
  void validate() const;

  friend bool operator==(const CreditCurveConfiguration&, const CreditCurveConfiguration&) = default;
};

// Written as the record CreditCurveConfiguration::read reads, the nine keys in declaration
// order.
JsonNode write_json(const CreditCurveConfiguration& configuration);

}  // namespace corvane

