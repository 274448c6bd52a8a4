// FxPair: an ordered pair of two different currencies, base and quote (1 base = x quote).
// It keys FX market indices, FX products and FX rates; its text is the two codes run
// together.
//
//   FxPair pair = FxPair::parse("EURUSD");   // base EUR, quote USD; pair.to_string() == "EURUSD"
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "currencies/currency.hpp"
#include "utils/lookup_hash.hpp"

namespace corvane {

class RecordReader;
struct JsonNode;

class FxPair {
 public:
  // Fails with InvalidValue "FxPair: base and quote must differ, got EUR/EUR".
  FxPair(Currency base, Currency quote);

  // Six characters after trimming white space: base code then quote code, upper case.
  static FxPair parse(std::string_view text);
  // The same reading, none where parse fails.
  static std::optional<FxPair> try_parse(std::string_view text);

  // Record {"base": "EUR", "quote": "USD"} (or ["EUR", "USD"] in JSON), unknown keys
  // skipped. It builds through the constructor, so a pair read from a file obeys the same
  // base-differs-from-quote rule as one built in code.
  static FxPair read(RecordReader& r);

  Currency base() const noexcept { return base_; }
  Currency quote() const noexcept { return quote_; }

  // "EURUSD"
  std::string to_string() const;
  // "FxPair { base: EUR, quote: USD }"
  std::string debug_string() const;

  friend bool operator==(const FxPair&, const FxPair&) = default;

 private:
  Currency base_;
  Currency quote_;
};

// Written as {"base": "EUR", "quote": "USD"}, the record FxPair::read reads.
JsonNode write_json(const FxPair& pair);

}  // namespace corvane

// For lookups only (lookup_hash.hpp): nothing a user sees depends on it.
template <>
struct std::hash<corvane::FxPair> {
  std::size_t operator()(const corvane::FxPair& pair) const noexcept {
    const auto word = static_cast<std::uint64_t>(pair.base()) | (static_cast<std::uint64_t>(pair.quote()) << 8);
    return static_cast<std::size_t>(corvane::lookup_hash_word(corvane::kLookupHashSeed, word));
  }
};

