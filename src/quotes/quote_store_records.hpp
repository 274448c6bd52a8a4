// The external form of a quote store: the snapshot's reference date and its quotes, each an
// identifier with up to three levels, read from JSON text or Python dicts alike.
//
//   {"reference_date": "2025-01-15", "quotes": [{"identifier": "OIS_USD_SOFR_1Y", "mid": 0.0425}]}
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "time/date.hpp"

namespace corvane {

class RecordReader;

struct QuoteRecord {
  std::string identifier;
  std::optional<double> mid;
  std::optional<double> bid;
  std::optional<double> ask;

  static QuoteRecord read(RecordReader& r);
  friend bool operator==(const QuoteRecord&, const QuoteRecord&) = default;
};

struct QuoteStoreRecords {
  Date reference_date;
  std::vector<QuoteRecord> quotes;

  static QuoteStoreRecords read(RecordReader& r);
  friend bool operator==(const QuoteStoreRecords&, const QuoteStoreRecords&) = default;
};

}  // namespace corvane
