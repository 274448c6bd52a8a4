#include "quotes/quote_store.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "utils/cv_error.hpp"
#include "utils/json_errors.hpp"
#include "utils/utf8.hpp"

namespace corvane {
namespace {

// A NaN or infinite level is never a market observation; stored, it would surface only
// as a NaN curve far from the file that carried it.
void check_finite(const std::string& identifier, std::string_view level, const std::optional<double>& value) {
  if (value && !std::isfinite(*value)) {
    throw CvError::invalid_value("Quote " + utf8_lossy(identifier) + " has a non-finite " + std::string(level) +
                                 " level: " + json_float_text(*value));
  }
}

}  // namespace

QuoteStore QuoteStore::from_records(QuoteStoreRecords records) {
  QuoteStore store(records.reference_date);
  store.quotes_.reserve(records.quotes.size());
  for (QuoteRecord& record : records.quotes) {
    QuoteDetails details;
    try {
      details = QuoteDetails::parse(record.identifier, U'_');
    } catch (const CvError& e) {
      // The parser's messages name a segment ("Invalid currency: USX"); in a store of
      // thousands of quotes only the identifier tells the user which line to fix.
      throw CvError::quote_parsing(utf8_lossy(record.identifier) + ": " + e.text());
    }
    check_finite(record.identifier, "mid", record.mid);
    check_finite(record.identifier, "bid", record.bid);
    check_finite(record.identifier, "ask", record.ask);
    std::string key = details.identifier;
    Quote quote{std::move(details), QuoteLevels{record.mid, record.bid, record.ask}};
    store.quotes_.insert_or_assign(std::move(key), std::move(quote));
  }
  return store;
}

std::optional<Quote> QuoteStore::select(std::string_view identifier) const {
  const Quote* found = quote(identifier);
  if (found == nullptr) return std::nullopt;
  return *found;
}

const Quote* QuoteStore::quote(std::string_view identifier) const {
  const auto it = quotes_.find(std::string(identifier));
  return it == quotes_.end() ? nullptr : &it->second;
}

void QuoteStore::add_quote(Quote quote) {
  std::string key = quote.details.identifier;
  quotes_.insert_or_assign(std::move(key), std::move(quote));
}

std::vector<std::string> QuoteStore::identifiers() const {
  std::vector<std::string> out;
  out.reserve(quotes_.size());
  for (const auto& [identifier, quote] : quotes_) out.push_back(identifier);
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<const Quote*> QuoteStore::sorted_quotes() const {
  std::vector<const Quote*> out;
  out.reserve(quotes_.size());
  for (const auto& [identifier, quote] : quotes_) out.push_back(&quote);
  std::sort(out.begin(), out.end(), [](const Quote* a, const Quote* b) { return a->identifier() < b->identifier(); });
  return out;
}

}  // namespace corvane
