// QuoteStore: every quote of one market snapshot, keyed by identifier, with the snapshot's
// reference date. Curve resolution, the bootstrappers and the pricing context read it;
// model calibration sees it only through the read-only QuoteSelector.
//
//   QuoteStore store = QuoteStore::from_records(read_json_text<QuoteStoreRecords>(text));
//   const Quote* q = store.quote("OIS_USD_SOFR_1Y");
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "quotes/quote.hpp"
#include "quotes/quote_store_records.hpp"
#include "time/date.hpp"

namespace corvane {

// Read-only access to a set of quotes.
class QuoteSelector {
 public:
  virtual ~QuoteSelector() = default;
  // A copy of the quote stored under exactly this identifier, or none.
  virtual std::optional<Quote> select(std::string_view identifier) const = 0;
  virtual Date reference_date() const = 0;
};

class QuoteStore final : public QuoteSelector {
 public:
  explicit QuoteStore(Date reference_date) : reference_date_(reference_date) {}

  // Parses every identifier (separator '_') in list order. The first identifier that does
  // not parse fails the whole store with QuoteParsing "{identifier}: {parser's error}"; a
  // non-finite level fails with InvalidValue naming the quote and the level. A later
  // record with an identifier already seen replaces the earlier one.
  static QuoteStore from_records(QuoteStoreRecords records);

  std::optional<Quote> select(std::string_view identifier) const override;
  Date reference_date() const override { return reference_date_; }

  // The quote stored under exactly this identifier (case, spaces and separators count).
  const Quote* quote(std::string_view identifier) const;
  // Stores the quote under its identifier, replacing one stored there.
  void add_quote(Quote quote);

  std::size_t size() const { return quotes_.size(); }
  // Every identifier, ascending byte by byte: the order of every listing of the store.
  std::vector<std::string> identifiers() const;
  // Every quote, ascending by identifier.
  std::vector<const Quote*> sorted_quotes() const;

  // Same reference date and the same quotes under the same identifiers.
  friend bool operator==(const QuoteStore& a, const QuoteStore& b) {
    return a.reference_date_ == b.reference_date_ && a.quotes_ == b.quotes_;
  }

 private:
  friend class Scenario;
  Date reference_date_;
  std::unordered_map<std::string, Quote> quotes_;
};

}  // namespace corvane
