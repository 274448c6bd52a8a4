#include "indices/fx_pair.hpp"

#include <nlohmann/json.hpp>
#include <optional>

#include "utils/cv_error.hpp"
#include "utils/json_errors.hpp"
#include "utils/sip_hash.hpp"
#include "utils/utf8.hpp"

namespace corvane {
namespace {

CvError same_currency(Currency c) {
  const std::string code(as_str(c));
  return CvError::invalid_value("FxPair: base and quote must differ, got " + code + "/" + code);
}

}  // namespace

FxPair::FxPair(Currency base, Currency quote) : base_(base), quote_(quote) {
  if (base == quote) throw same_currency(base);
}

FxPair FxPair::parse(std::string_view text) {
  const std::string_view trimmed = trim_white_space(text);
  // The halves are three bytes each; a multi-byte character straddling the middle cannot
  // be split, and splitting it anyway would quote half a character in the error.
  if (trimmed.size() != 6 || !is_char_boundary(trimmed, 3)) {
    throw CvError::invalid_value("FxPair: expected 6-character ISO pair, got \"" + utf8_lossy(trimmed) + "\"");
  }
  const Currency base = parse_currency(trimmed.substr(0, 3));
  const Currency quote = parse_currency(trimmed.substr(3));
  return FxPair(base, quote);
}

std::string FxPair::to_string() const {
  std::string text(as_str(base_));
  text.append(as_str(quote_));
  return text;
}

std::string FxPair::debug_string() const {
  std::string text = "FxPair { base: ";
  text.append(as_str(base_)).append(", quote: ").append(as_str(quote_)).append(" }");
  return text;
}

}  // namespace corvane

std::size_t std::hash<corvane::FxPair>::operator()(const corvane::FxPair& pair) const noexcept {
  corvane::SipHasher13 hasher;
  hasher.write_u64(static_cast<std::uint64_t>(pair.base()));
  hasher.write_u64(static_cast<std::uint64_t>(pair.quote()));
  return static_cast<std::size_t>(hasher.finish());
}

corvane::FxPair nlohmann::adl_serializer<corvane::FxPair>::from_json(const nlohmann::json& j) {
  using namespace corvane;
  constexpr std::string_view kExpected = "struct FxPair";
  std::optional<Currency> base;
  std::optional<Currency> quote;
  if (j.is_object()) {
    for (auto it = j.begin(); it != j.end(); ++it) {
      if (it.key() == "base") base = it.value().get<Currency>();
      else if (it.key() == "quote") quote = it.value().get<Currency>();
    }
    if (!base) throw json_missing_field("base");
    if (!quote) throw json_missing_field("quote");
  } else if (j.is_array()) {
    if (j.size() < 2) throw json_invalid_length(j.size(), "struct FxPair with 2 elements");
    if (j.size() > 2) throw json_invalid_length(j.size(), "fewer elements in array");
    base = j[0].get<Currency>();
    quote = j[1].get<Currency>();
  } else {
    throw json_invalid_type(j, kExpected);
  }
  return FxPair(*base, *quote);
}

void nlohmann::adl_serializer<corvane::FxPair>::to_json(nlohmann::json& j, const corvane::FxPair& pair) {
  j = nlohmann::json::object();
  j["base"] = pair.base();
  j["quote"] = pair.quote();
}
