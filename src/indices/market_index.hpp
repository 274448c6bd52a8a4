// MarketIndex: the name of a source of market data (a rate benchmark, VIX, an equity, an
// FX pair, a collateral curve, a credit curve or any other named curve). Curves, surfaces,
// fixings and model settings are all stored and found under it.
//
//   MarketIndex sofr = MarketIndex::parse("SOFR");   // == MarketIndex(MarketIndexKind::SOFR)
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "currencies/currency.hpp"
#include "indices/fx_pair.hpp"
#include "utils/lookup_hash.hpp"

namespace corvane {

class RateIndexDetails;
class RecordReader;
struct JsonNode;

// The kinds in their fixed order: the position feeds the hash. SOFR to ICP are the rate
// indices, VIX the last kind without payload.
enum class MarketIndexKind : std::uint8_t {
  SOFR, SOFRCompounded, TermSOFR1m, TermSOFR3m, TermSOFR6m, TermSOFR12m, ESTR,
  EURIBOR1m, EURIBOR3m, EURIBOR6m, EURIBOR12m, SONIA, TONAR, TIBOR3m, TIBOR6m,
  SARON, CORRA, AONIA, NZONIA, NOWA, SWESTR, ICP, VIX,
  Equity, FxPair, Collateral, Credit, Other,
};

inline constexpr std::size_t kMarketIndexKindCount = 28;
inline constexpr std::size_t kRateIndexCount = 22;

// The kind's name: the display text of the kinds without payload, the variant name of
// the others ("Equity", "FxPair", ...), as used by the JSON form.
std::string_view kind_name(MarketIndexKind kind);

class MarketIndex {
 public:
  // An index without payload (SOFR to VIX); a kind that carries data is an InternalFault.
  MarketIndex(MarketIndexKind kind);  // NOLINT: implicit so that kinds read as indices

  static MarketIndex equity(std::string name);
  static MarketIndex fx_pair(FxPair pair);
  // Cash flows in `currency` discounted on the curve of collateral posted in
  // `collateral_currency`; the two may be equal.
  static MarketIndex collateral(Currency currency, Currency collateral_currency);
  static MarketIndex credit(std::string name);
  static MarketIndex other(std::string text);

  // Never fails: names are exact and case-sensitive ("€STR" also reads as ESTR), then
  // "FX:EURUSD", "Credit(name)", "Collateral(USD/EUR)"; anything else is Other(text).
  static MarketIndex parse(std::string_view text);

  // The tagged form: a kind without payload by name ("SOFR"), any kind as a one-key map
  // {"Equity": name}, {"FxPair": {"base": .., "quote": ..}}, {"Collateral": [ccy, ccy]},
  // {"Credit": name}, {"Other": text}. Display texts ("EQ:ACME", "€STR") are not names.
  static MarketIndex read(RecordReader& r);

  MarketIndexKind kind() const noexcept { return kind_; }
  bool is_rate_index() const noexcept { return static_cast<std::size_t>(kind_) < kRateIndexCount; }
  // The name of an Equity or Credit index, the text of an Other index; empty otherwise.
  const std::string& text_payload() const noexcept { return text_; }
  std::optional<FxPair> pair() const;
  // (currency, collateral currency) of a Collateral index.
  std::optional<std::pair<Currency, Currency>> collateral_currencies() const;

  // "SOFR", "EQ:ACME", "FX:EURUSD", "COLL:USD/EUR", "CREDIT:ACME", or the Other text.
  std::string to_string() const;
  // "SOFR", "Equity(\"ACME\")", "FxPair(FxPair { base: EUR, quote: USD })",
  // "Collateral(USD, EUR)", "Credit(\"ACME\")", "Other(\"x\")".
  std::string debug_string() const;

  // SipHash-1-3 under the zero key of the kind's position (u64 little-endian), then the
  // currencies' positions (u64 each) or the text's bytes followed by 0xFF: the same value
  // in every run, and the one the Python layer exposes.
  std::uint64_t stable_hash() const;
  // The hash of the library's unordered-map lookups (lookup_hash.hpp): a few multiplies,
  // where stable_hash runs SipHash; nothing a user sees depends on it.
  std::size_t lookup_hash() const noexcept {
    const std::uint64_t word = static_cast<std::uint64_t>(kind_) | (static_cast<std::uint64_t>(first_) << 8) |
                               (static_cast<std::uint64_t>(second_) << 16);
    const std::uint64_t hash = lookup_hash_word(kLookupHashSeed, word);
    return static_cast<std::size_t>(text_.empty() ? hash : lookup_hash_bytes(text_, hash));
  }

  // The conventions of a rate index; InvalidValue "Index is not rate index" otherwise.
  std::unique_ptr<RateIndexDetails> rate_index_details() const;

  friend bool operator==(const MarketIndex&, const MarketIndex&) = default;

 private:
  MarketIndex(MarketIndexKind kind, std::string text, Currency first, Currency second);

  // Payload fields not used by the kind keep their defaults, so that equality can
  // compare all of them.
  MarketIndexKind kind_;
  std::string text_;
  Currency first_ = Currency::USD;
  Currency second_ = Currency::USD;
};

// Written in the tagged form MarketIndex::read reads: the name of an index without
// payload, a one-key object for the others ({"Equity": "ACME"}).
JsonNode write_json(const MarketIndex& index);
// A map key naming an index reads as that name in the value's tagged form, so only kinds
// without payload can be keys.
MarketIndex read_key_value(std::string_view key, std::type_identity<MarketIndex>);

}  // namespace corvane

template <>
struct std::hash<corvane::MarketIndex> {
  std::size_t operator()(const corvane::MarketIndex& index) const noexcept { return index.lookup_hash(); }
};

