/*
 * Turns market indices to and from their several forms: free text, tagged records, display and
 * debug texts, JSON and a stable hash. The factories pass through one private constructor that
 * fills a kind, a text and two currencies, and each writer switches on the kind to choose the
 * fields that count. The kind's integer value ties the code together, since it indexes the name
 * table, separates kinds without payload from the others and starts the hash. The enum, the table
 * and the counts therefore have to change together.
 */
#include "indices/market_index.hpp"

#include <array>

#include "utils/cv_error.hpp"
#include "utils/internal_fault.hpp"
#include "utils/json_text.hpp"
#include "utils/record_reader.hpp"
#include "utils/sip_hash.hpp"
#include "utils/utf8.hpp"

namespace corvane {
namespace {

// Indexed by the kind's integer value, so the order must be that of MarketIndexKind; two swapped
// names would exchange their kinds in parsing, display and JSON. A forgotten name still compiles
// and leaves an empty one at the end.
constexpr std::array<std::string_view, kMarketIndexKindCount> kKindNames = {
    "SOFR",      "SOFRCompounded", "TermSOFR1m", "TermSOFR3m", "TermSOFR6m", "TermSOFR12m", "ESTR",
    "EURIBOR1m", "EURIBOR3m",      "EURIBOR6m",  "EURIBOR12m", "SONIA",      "TONAR",       "TIBOR3m",
    "TIBOR6m",   "SARON",          "CORRA",      "AONIA",      "NZONIA",     "NOWA",        "SWESTR",
    "ICP",       "VIX",            "Equity",     "FxPair",     "Collateral", "Credit",      "Other",
};

// Kinds SOFR to VIX carry no payload.
constexpr std::size_t kUnitKindCount = 23;

// SOFR is 0 and VIX is 22, so VIX is the last kind below 23 and Equity, at 23, the first to carry
// data.
bool is_unit(MarketIndexKind kind) { return static_cast<std::size_t>(kind) < kUnitKindCount; }

// Exact match over the first `count` names. parse passes kUnitKindCount, so the bare word "Equity"
// finds nothing here and ends as an Other index. `count` may not exceed the table, whose indexing
// is unchecked.
std::optional<MarketIndexKind> find_kind(std::string_view name, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (kKindNames[i] == name) return static_cast<MarketIndexKind>(i);
  }
  return std::nullopt;
}

constexpr std::string_view kEuroStr = "\xE2\x82\xACSTR";  // "€STR", the ECB's own spelling

// Splits at the first slash, so "USD/EUR" gives USD and EUR, and a second slash stays in the
// right-hand code. An empty result lets parse fall back to Other instead of failing.
std::optional<MarketIndex> parse_collateral(std::string_view inner) {
  const auto slash = inner.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::optional<Currency> currency = find_currency(inner.substr(0, slash));
  const std::optional<Currency> collateral = find_currency(inner.substr(slash + 1));
  if (!currency || !collateral) return std::nullopt;
  return MarketIndex::collateral(*currency, *collateral);
}

// The payload of Collateral: exactly two currency codes, a list (or a tuple in a dict).
MarketIndex read_collateral(RecordReader& content) {
  constexpr std::string_view kExpected = "tuple variant MarketIndex::Collateral";
  const bool from_python = content.source() == RecordSource::PythonDict;
  // Python objects keep the reader's own wording of a wrong kind.
  if (!from_python && !content.is_array()) content.fail_invalid_type(kExpected);
  std::vector<RecordReader> items = content.elements();
  // Checked before the two items are indexed. Three items, for example, are reported as "expected
  // sequence of length 2, got 3" for a Python dict and as "invalid length 3, ..." for other
  // sources.
  if (items.size() != 2) {
    const std::string count = std::to_string(items.size());
    content.fail(from_python ? "expected sequence of length 2, got " + count
                             : "invalid length " + count + ", expected " + std::string(kExpected) + " with 2 elements");
  }
  const Currency currency = read_as<Currency>(items[0]);
  const Currency collateral_currency = read_as<Currency>(items[1]);
  return MarketIndex::collateral(currency, collateral_currency);
}

}  // namespace

std::string_view kind_name(MarketIndexKind kind) { return kKindNames.at(static_cast<std::size_t>(kind)); }

MarketIndex::MarketIndex(MarketIndexKind kind) : kind_(kind) {
  // Without this check, MarketIndex(MarketIndexKind::Equity) would pass for an equity with an
  // empty name.
  if (!is_unit(kind)) {
    throw InternalFault("market index kind " + std::string(kind_name(kind)) + " needs its payload");
  }
}

// Does not check that the payload suits the kind; the factories must leave unused fields at the
// empty text and USD, or equal indices would compare unequal.
MarketIndex::MarketIndex(MarketIndexKind kind, std::string text, Currency first, Currency second)
    : kind_(kind), text_(std::move(text)), first_(first), second_(second) {}

MarketIndex MarketIndex::equity(std::string name) {
  // USD is only the filler for the unused currency fields and says nothing about the equity.
  return {MarketIndexKind::Equity, std::move(name), Currency::USD, Currency::USD};
}
MarketIndex MarketIndex::fx_pair(FxPair pair) { return {MarketIndexKind::FxPair, {}, pair.base(), pair.quote()}; }
MarketIndex MarketIndex::collateral(Currency currency, Currency collateral_currency) {
  return {MarketIndexKind::Collateral, {}, currency, collateral_currency};
}
MarketIndex MarketIndex::credit(std::string name) {
  return {MarketIndexKind::Credit, std::move(name), Currency::USD, Currency::USD};
}
MarketIndex MarketIndex::other(std::string text) {
  return {MarketIndexKind::Other, std::move(text), Currency::USD, Currency::USD};
}

// Not the inverse of to_string: "FX:" texts are read back, but "EQ:ACME" becomes an Other index
// holding that whole text.
MarketIndex MarketIndex::parse(std::string_view text) {
  // Skips the search for lengths that cannot match: the shortest names, ICP and VIX, have 3 bytes,
  // the longest, SOFRCompounded, has 14, and the euro-sign spelling has 6. A longer name needs a
  // wider range.
  if (text.size() >= 3 && text.size() <= 14) {
    if (const auto kind = find_kind(text, kUnitKindCount)) return MarketIndex(*kind);
    if (text == kEuroStr) return MarketIndex(MarketIndexKind::ESTR);
  }
  if (text.starts_with("FX:")) {
    if (const std::optional<FxPair> pair = FxPair::try_parse(text.substr(3))) return fx_pair(*pair);
    return other(std::string(text));
  }
  constexpr std::string_view kCredit = "Credit(";
  if (text.size() > kCredit.size() && text.starts_with(kCredit) && text.back() == ')') {
    // Takes what lies between the parentheses: "Credit(ACME)" has 12 characters, so 12 - 7 - 1 = 4
    // are read from position 7. "Credit()" gives a credit index with an empty name, not an Other.
    const auto inner = text.substr(kCredit.size(), text.size() - kCredit.size() - 1);
    return credit(std::string(trim_white_space(inner)));
  }
  constexpr std::string_view kCollateral = "Collateral(";
  if (text.size() > kCollateral.size() && text.starts_with(kCollateral) && text.back() == ')') {
    const auto inner = text.substr(kCollateral.size(), text.size() - kCollateral.size() - 1);
    // Unlike a Credit text, one whose currencies do not parse falls through and is kept whole as
    // Other.
    if (auto index = parse_collateral(inner)) return std::move(*index);
  }
  return other(std::string(text));
}

MarketIndex MarketIndex::read(RecordReader& r) {
  // Built on the first call and kept. The entries follow the enum's order, which is what allows
  // the position read below to be cast back to a kind.
  static const auto variants = [] {
    std::array<VariantSpec, kMarketIndexKindCount> out{};
    for (std::size_t i = 0; i < kMarketIndexKindCount; ++i) {
      const auto kind = static_cast<MarketIndexKind>(i);
      const VariantShape shape = is_unit(kind)                        ? VariantShape::Unit
                                 : kind == MarketIndexKind::Collateral ? VariantShape::Tuple
                                                                       : VariantShape::Newtype;
      out[i] = {kKindNames[i], shape};
    }
    return out;
  }();
  auto [position, content] = r.read_variant(variants);
  const auto kind = static_cast<MarketIndexKind>(position);
  switch (kind) {
    case MarketIndexKind::Equity: return equity(content.read_string());
    case MarketIndexKind::Credit: return credit(content.read_string());
    case MarketIndexKind::Other: return other(content.read_string());
    case MarketIndexKind::FxPair: return fx_pair(read_as<FxPair>(content));
    case MarketIndexKind::Collateral: return read_collateral(content);
    // Reached by the kinds without payload; a new payload kind lacking its own case would be
    // refused by this constructor.
    default: return MarketIndex(kind);
  }
}

std::optional<FxPair> MarketIndex::pair() const {
  // The kind has to be tested first, because an equity also holds two currencies, the USD fillers,
  // and would otherwise read as a pair.
  if (kind_ != MarketIndexKind::FxPair) return std::nullopt;
  return FxPair(first_, second_);
}

std::optional<std::pair<Currency, Currency>> MarketIndex::collateral_currencies() const {
  if (kind_ != MarketIndexKind::Collateral) return std::nullopt;
  return std::pair{first_, second_};
}

std::string MarketIndex::to_string() const {
  switch (kind_) {
    case MarketIndexKind::Equity: return "EQ:" + text_;
    case MarketIndexKind::FxPair: return "FX:" + std::string(as_str(first_)) + std::string(as_str(second_));
    case MarketIndexKind::Collateral:
      return "COLL:" + std::string(as_str(first_)) + "/" + std::string(as_str(second_));
    case MarketIndexKind::Credit: return "CREDIT:" + text_;
    // Has no prefix, so an Other index with the text "SOFR" displays just like the SOFR kind;
    // debug_string tells them apart.
    case MarketIndexKind::Other: return text_;
    default: return std::string(kind_name(kind_));
  }
}

std::string MarketIndex::debug_string() const {
  const std::string name(kind_name(kind_));
  switch (kind_) {
    case MarketIndexKind::Equity:
    case MarketIndexKind::Credit:
    case MarketIndexKind::Other: return name + "(" + debug_quoted(text_) + ")";
    case MarketIndexKind::FxPair: return name + "(" + pair()->debug_string() + ")";
    case MarketIndexKind::Collateral:
      return name + "(" + std::string(as_str(first_)) + ", " + std::string(as_str(second_)) + ")";
    default: return name;
  }
}

std::uint64_t MarketIndex::stable_hash() const {
  SipHasher13 hasher;
  // The kind goes in first, so Equity "ACME" (23) and Credit "ACME" (26) feed different input.
  // Reordering the enum would change the hashes.
  hasher.write_u64(static_cast<std::uint64_t>(kind_));
  switch (kind_) {
    case MarketIndexKind::FxPair:
    case MarketIndexKind::Collateral:
      hasher.write_u64(static_cast<std::uint64_t>(first_));
      hasher.write_u64(static_cast<std::uint64_t>(second_));
      break;
    case MarketIndexKind::Equity:
    case MarketIndexKind::Credit:
    case MarketIndexKind::Other:
      // 0xFF never occurs in UTF-8, so it ends the text unambiguously.
      hasher.write(text_);
      hasher.write("\xFF");
      break;
    default: break;
  }
  return hasher.finish();
}

// Wraps the key as a JSON string and reads it as a value, so keys and values share one set of
// names. The second parameter only selects the overload by type.
MarketIndex read_key_value(std::string_view key, std::type_identity<MarketIndex>) {
  return read_json_value<MarketIndex>(json_string(std::string(key)));
}

JsonNode write_json(const MarketIndex& index) {
  std::string name(kind_name(index.kind()));
  JsonNode payload;
  switch (index.kind()) {
    case MarketIndexKind::Equity:
    case MarketIndexKind::Credit:
    case MarketIndexKind::Other: payload = json_string(std::string(index.text_payload())); break;
    case MarketIndexKind::FxPair: payload = write_json(*index.pair()); break;
    case MarketIndexKind::Collateral: {
      const auto [currency, collateral_currency] = *index.collateral_currencies();
      // The flows' currency comes first, the order in which read_collateral takes the two items.
      payload = json_array({write_json(currency), write_json(collateral_currency)});
      break;
    }
    default: return json_string(std::move(name));
  }
  JsonNode j = json_object();
  add_member(j, std::move(name), std::move(payload));
  return j;
}

}  // namespace corvane
