/*
 * Builds currency pairs from text, from records and from two currencies, and writes them back.
 * Every route ends in the constructor, which holds the rule that the two currencies differ. parse
 * and try_parse make the same checks in the same order, one throwing and the other returning
 * nothing, so a change to what one accepts belongs in the other too.
 */
#include "indices/fx_pair.hpp"

#include <optional>

#include "utils/cv_error.hpp"
#include "utils/json_text.hpp"
#include "utils/record_reader.hpp"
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
  // The base is read first, so when both halves are bad the error names the base: "eurusd" fails
  // on "eur".
  const Currency base = parse_currency(trimmed.substr(0, 3));
  const Currency quote = parse_currency(trimmed.substr(3));
  return FxPair(base, quote);
}

std::optional<FxPair> FxPair::try_parse(std::string_view text) {
  const std::string_view trimmed = trim_white_space(text);
  if (trimmed.size() != 6 || !is_char_boundary(trimmed, 3)) return std::nullopt;
  const std::optional<Currency> base = find_currency(trimmed.substr(0, 3));
  const std::optional<Currency> quote = find_currency(trimmed.substr(3));
  // Equal currencies are ruled out here because the constructor would throw on them, and this
  // method reports failure by returning none.
  if (!base || !quote || *base == *quote) return std::nullopt;
  return FxPair(*base, *quote);
}

FxPair FxPair::read(RecordReader& r) {
  std::optional<Currency> base;
  std::optional<Currency> quote;
  r.read_struct("FxPair", {required_field("base", base), required_field("quote", quote)});
  try {
    // Dereferencing without a test relies on read_struct not returning while a required field is
    // unset.
    return FxPair(*base, *quote);
  } catch (const CvError& e) {
    // Hands the constructor's message to the reader, so the failure is raised as a record error.
    // fail must not return, as no value follows it.
    r.fail(e.detail());
  }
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

JsonNode write_json(const FxPair& pair) {
  JsonNode j = json_object();
  add_member(j, "base", write_json(pair.base()));
  add_member(j, "quote", write_json(pair.quote()));
  return j;
}

}  // namespace corvane
