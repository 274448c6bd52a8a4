#include "indices/market_index.hpp"

#include <array>
#include <nlohmann/json.hpp>

#include "utils/cv_error.hpp"
#include "utils/internal_fault.hpp"
#include "utils/json_errors.hpp"
#include "utils/sip_hash.hpp"
#include "utils/utf8.hpp"

namespace corvane {
namespace {

constexpr std::array<std::string_view, kMarketIndexKindCount> kKindNames = {
    "SOFR",      "SOFRCompounded", "TermSOFR1m", "TermSOFR3m", "TermSOFR6m", "TermSOFR12m", "ESTR",
    "EURIBOR1m", "EURIBOR3m",      "EURIBOR6m",  "EURIBOR12m", "SONIA",      "TONAR",       "TIBOR3m",
    "TIBOR6m",   "SARON",          "CORRA",      "AONIA",      "NZONIA",     "NOWA",        "SWESTR",
    "ICP",       "VIX",            "Equity",     "FxPair",     "Collateral", "Credit",      "Other",
};

// Kinds SOFR to VIX carry no payload.
constexpr std::size_t kUnitKindCount = 23;

bool is_unit(MarketIndexKind kind) { return static_cast<std::size_t>(kind) < kUnitKindCount; }

std::optional<MarketIndexKind> find_kind(std::string_view name, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (kKindNames[i] == name) return static_cast<MarketIndexKind>(i);
  }
  return std::nullopt;
}

constexpr std::string_view kEuroStr = "\xE2\x82\xACSTR";  // "€STR", the ECB's own spelling

std::optional<MarketIndex> parse_collateral(std::string_view inner) {
  const auto slash = inner.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  try {
    return MarketIndex::collateral(parse_currency(inner.substr(0, slash)), parse_currency(inner.substr(slash + 1)));
  } catch (const CvError&) {
    return std::nullopt;
  }
}

}  // namespace

std::string_view kind_name(MarketIndexKind kind) { return kKindNames.at(static_cast<std::size_t>(kind)); }

MarketIndex::MarketIndex(MarketIndexKind kind) : kind_(kind) {
  if (!is_unit(kind)) {
    throw InternalFault("market index kind " + std::string(kind_name(kind)) + " needs its payload");
  }
}

MarketIndex::MarketIndex(MarketIndexKind kind, std::string text, Currency first, Currency second)
    : kind_(kind), text_(std::move(text)), first_(first), second_(second) {}

MarketIndex MarketIndex::equity(std::string name) {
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

MarketIndex MarketIndex::parse(std::string_view text) {
  if (text.size() >= 3 && text.size() <= 14) {
    if (const auto kind = find_kind(text, kUnitKindCount)) return MarketIndex(*kind);
    if (text == kEuroStr) return MarketIndex(MarketIndexKind::ESTR);
  }
  if (text.starts_with("FX:")) {
    try {
      return fx_pair(FxPair::parse(text.substr(3)));
    } catch (const CvError&) {
      return other(std::string(text));
    }
  }
  constexpr std::string_view kCredit = "Credit(";
  if (text.size() > kCredit.size() && text.starts_with(kCredit) && text.back() == ')') {
    const auto inner = text.substr(kCredit.size(), text.size() - kCredit.size() - 1);
    return credit(std::string(trim_white_space(inner)));
  }
  constexpr std::string_view kCollateral = "Collateral(";
  if (text.size() > kCollateral.size() && text.starts_with(kCollateral) && text.back() == ')') {
    const auto inner = text.substr(kCollateral.size(), text.size() - kCollateral.size() - 1);
    if (auto index = parse_collateral(inner)) return std::move(*index);
  }
  return other(std::string(text));
}

std::optional<FxPair> MarketIndex::pair() const {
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

}  // namespace corvane

namespace {

constexpr std::string_view kCollateralPayload = "tuple variant MarketIndex::Collateral";

std::string read_text_payload(const nlohmann::json& payload) {
  if (!payload.is_string()) throw corvane::json_invalid_type(payload, "a string");
  return payload.get<std::string>();
}

}  // namespace

corvane::MarketIndex nlohmann::adl_serializer<corvane::MarketIndex>::from_json(const nlohmann::json& j) {
  using namespace corvane;
  const std::string* name = nullptr;
  if (j.is_string()) {
    name = &j.get_ref<const std::string&>();
  } else if (j.is_object()) {
    if (j.size() != 1) throw json_invalid_value("map", "map with a single key");
    name = &j.begin().key();
  } else {
    throw json_invalid_type(j, "string or map");
  }
  const auto kind = find_kind(*name, kMarketIndexKindCount);
  if (!kind) throw json_unknown_variant(*name, kKindNames);
  const bool unit = is_unit(*kind);
  if (j.is_string()) {
    if (unit) return MarketIndex(*kind);
    throw json_invalid_type_text("unit variant", *kind == MarketIndexKind::Collateral ? "tuple variant" : "newtype variant");
  }
  const nlohmann::json& payload = j.begin().value();
  switch (*kind) {
    case MarketIndexKind::Equity: return MarketIndex::equity(read_text_payload(payload));
    case MarketIndexKind::Credit: return MarketIndex::credit(read_text_payload(payload));
    case MarketIndexKind::Other: return MarketIndex::other(read_text_payload(payload));
    case MarketIndexKind::FxPair: return MarketIndex::fx_pair(payload.get<FxPair>());
    case MarketIndexKind::Collateral: {
      if (!payload.is_array()) throw json_invalid_type(payload, kCollateralPayload);
      if (payload.size() != 2) {
        throw json_invalid_length(payload.size(), std::string(kCollateralPayload) + " with 2 elements");
      }
      return MarketIndex::collateral(payload[0].get<Currency>(), payload[1].get<Currency>());
    }
    default:
      if (!payload.is_null()) throw json_invalid_type(payload, "unit");
      return MarketIndex(*kind);
  }
}

void nlohmann::adl_serializer<corvane::MarketIndex>::to_json(nlohmann::json& j, const corvane::MarketIndex& index) {
  using corvane::MarketIndexKind;
  const std::string name(corvane::kind_name(index.kind()));
  switch (index.kind()) {
    case MarketIndexKind::Equity:
    case MarketIndexKind::Credit:
    case MarketIndexKind::Other: j = nlohmann::json{{name, index.text_payload()}}; break;
    case MarketIndexKind::FxPair: j = nlohmann::json{{name, *index.pair()}}; break;
    case MarketIndexKind::Collateral: {
      const auto [currency, collateral_currency] = *index.collateral_currencies();
      j = nlohmann::json::object();
      j[name] = nlohmann::json::array({currency, collateral_currency});
      break;
    }
    default: j = name;
  }
}
