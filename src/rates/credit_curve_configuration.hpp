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
  MarketIndex discount_index;
  // A fraction of notional (0.4 for 40%); its range is the bootstrapper's to judge.
  double recovery;
  DayCounter day_counter = DayCounter::Actual360;
  Frequency premium_frequency = Frequency::Quarterly;
  Interpolator interpolator = Interpolator::LogLinear;
  bool enable_extrapolation = true;
  std::vector<std::string> quotes;

  // The first four keys are required, in that order; the reader refuses a non-finite
  // recovery (only a Python float can carry one, and JSON could not write it back).
  static CreditCurveConfiguration read(RecordReader& r);

  friend bool operator==(const CreditCurveConfiguration&, const CreditCurveConfiguration&) = default;
};

// Written as the record CreditCurveConfiguration::read reads, the nine keys in declaration
// order.
JsonNode write_json(const CreditCurveConfiguration& configuration);

}  // namespace corvane

