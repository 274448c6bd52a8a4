/*
 * Turns the text identifier of a market quote into a QuoteDetails. QuoteDetails::parse splits the
 * text at the separator, looks up the instrument kind from the first segment and hands the
 * segments to that kind's parser through parse_kind. Each parser checks the segment count before
 * it indexes, then reads fields by position; optional fields are tried in a fixed order, and one
 * that does not read is left for the next step. The resulting details own a copy of the
 * identifier, which ois_conventions splits again later to recover the convention fields.
 */
#include "quotes/quote_details.hpp"

#include <charconv>
#include <cmath>
#include <string>
#include <system_error>
#include <vector>

#include "instruments/rates/ois_conventions.hpp"
#include "utils/cv_error.hpp"
#include "utils/utf8.hpp"

namespace corvane {
namespace {

using Segments = std::span<const std::string_view>;

// The separator arrives as a code point while identifiers are searched as bytes, so it is encoded
// first, into one to four bytes. U+00A7, for example, takes the two-byte branch: 0xC0 | 2 gives
// 0xC2, and 0x80 | 0x27 gives 0xA7. The result is never empty, which split depends on.
std::string encode_utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// The segments are views into text, which must outlive them. Empty pieces are kept, the last one
// included: "EquityCall_USD_SPX_1Y_ATM_" gives six segments, the sixth empty, and
// parse_equity_option counts on that. Text without a separator comes back as one segment. The
// separator must not be empty, because the scan advances by its length.
std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> segments;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find(separator, start);
    if (at == std::string_view::npos) break;
    segments.push_back(text.substr(start, at - start));
    start = at + separator.size();
  }
  segments.push_back(text.substr(start));
  return segments;
}

[[noreturn]] void fail(std::string message) { throw CvError::invalid_value(std::move(message)); }

std::string quoted(std::string_view text) { return utf8_lossy(text); }

// A decimal number as quotes write it ("0.045", "-0.01", "1e-4", "+2"). Infinities, NaN and
// values beyond the double range do not read: a strike or coupon that is not a finite
// number would only surface later as a NaN price.
std::optional<double> read_number(std::string_view text, std::string* reason = nullptr) {
  if (text.empty()) {
    if (reason) *reason = "cannot parse float from empty string";
    return std::nullopt;
  }
  std::string_view body = text;
  // std::from_chars takes no leading plus, so one is dropped here. A plus followed by another sign
  // stays in place, so that "+-2" and "++2" fail to read instead of passing as -2 and +2.
  if (body.size() > 1 && body.front() == '+' && body[1] != '-' && body[1] != '+') body.remove_prefix(1);
  double value = 0.0;
  const auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), value);
  // Three ways to fail: no number or one out of range ("1e400") sets error; trailing text leaves
  // end short of the last character, so "3M" is no number although it starts with 3; and
  // from_chars itself accepts "inf" and "nan", which only the isfinite test turns away.
  if (error != std::errc() || end != body.data() + body.size() || !std::isfinite(value)) {
    if (reason) *reason = "invalid float literal";
    return std::nullopt;
  }
  return value;
}

// parse_frequency's match, without its error: a segment that names no frequency (a strike
// kind, a number) is an ordinary case here, met in every swaption identifier, and a thrown
// error per identifier dominated reading a cube's calibration basket.
std::optional<Frequency> try_frequency(std::string_view text) {
  for (const Frequency frequency : kAllFrequencies) {
    if (name(frequency) == text) return frequency;
  }
  return std::nullopt;
}

// Strict: an empty segment is absent, any other must be a frequency name.
std::optional<Frequency> strict_frequency(std::string_view text) {
  // The empty case lets an identifier skip the first frequency and still give the second: in
  // "Swap_EUR_EURIBOR6m_10Y__Semiannual" the fifth segment is empty and the sixth is read.
  if (text.empty()) return std::nullopt;
  return parse_frequency(text);
}

// Common first step of the kind parsers. The identifier is copied because the caller's text may go
// away, and because ois_conventions reads both the kind and the identifier back from the finished
// details.
QuoteDetails start(QuoteInstrument kind, std::string_view identifier) {
  QuoteDetails d;
  d.kind = kind;
  d.identifier = std::string(identifier);
  return d;
}

// The fields each kind's identifier holds, in order ([...] optional), and an example: what a
// message about a malformed identifier shows, since the count alone does not say which field
// is missing.
std::string_view identifier_form(QuoteInstrument kind) {
  switch (kind) {
    case QuoteInstrument::FixedRateDeposit:
      return "FixedRateDeposit_{currency}_{index}_{tenor}, as in FixedRateDeposit_USD_SOFR_3M";
    case QuoteInstrument::FixedRateBond:
      return "FixedRateBond_{currency}_{index}_{tenor}[_{frequency}][_{coupon}][_AnchorPrice or _AnchorYield], as in "
             "FixedRateBond_USD_SOFR_10Y_Semiannual_0.045_AnchorYield";
    case QuoteInstrument::BasisSwap:
      return "BasisSwap_{currency}_{index}_{second index}_{tenor}[_{frequency}_{frequency}], as in "
             "BasisSwap_USD_SOFR_TermSOFR3m_5Y";
    case QuoteInstrument::OIS:
      return "OIS_{currency}_{index}_{tenor}[_{convention fields}], as in OIS_USD_SOFR_1Y";
    case QuoteInstrument::Swap:
      return "Swap_{currency}_{index}_{tenor}[_{frequency}][_{frequency}], as in "
             "Swap_EUR_EURIBOR6m_10Y_Annual_Semiannual";
    case QuoteInstrument::EquityCall:
      return "EquityCall_{currency}_{equity}_{expiry}_{strike kind}_{strike value}, as in "
             "EquityCall_USD_SPX_1Y_Absolute_5900; an ATM strike has an empty value and keeps its separator: "
             "EquityCall_USD_SPX_1Y_ATM_";
    case QuoteInstrument::EquityPut:
      return "EquityPut_{currency}_{equity}_{expiry}_{strike kind}_{strike value}, as in "
             "EquityPut_USD_SPX_1Y_Absolute_5900; an ATM strike has an empty value and keeps its separator: "
             "EquityPut_USD_SPX_1Y_ATM_";
    case QuoteInstrument::FxCall:
      return "FxCall_{pair}_{expiry}_{strike kind}_{strike value}, as in FxCall_EURUSD_6M_Absolute_1.1; an ATM "
             "strike has an empty value and keeps its separator: FxCall_EURUSD_6M_ATM_";
    case QuoteInstrument::FxPut:
      return "FxPut_{pair}_{expiry}_{strike kind}_{strike value}, as in FxPut_EURUSD_6M_Absolute_1.1; an ATM "
             "strike has an empty value and keeps its separator: FxPut_EURUSD_6M_ATM_";
    case QuoteInstrument::FixFloatCrossCurrencySwap:
      return "FixFloatCrossCurrencySwap_{currency}_{index}_{foreign currency}_{tenor}[_{frequency}_{frequency}], as "
             "in FixFloatCrossCurrencySwap_USD_EURIBOR3m_EUR_5Y";
    case QuoteInstrument::FloatFloatCrossCurrencySwap:
      return "FloatFloatCrossCurrencySwap_{currency}_{index}_{second index}_{foreign currency}_{tenor}[_{frequency}_"
             "{frequency}], as in FloatFloatCrossCurrencySwap_USD_SOFR_EURIBOR3m_EUR_5Y";
    case QuoteInstrument::FxForward:
      return "FxForward_{pair}_{tenor}_{AnchorForwardPoints or AnchorOutrightPrice}, as in "
             "FxForward_EURUSD_3M_AnchorForwardPoints";
    case QuoteInstrument::Future: return "Future_{currency}_{index}_{contract code}, as in Future_USD_SOFR_H5";
    case QuoteInstrument::ConvexityAdjustment:
      return "ConvexityAdjustment_{currency}_{index}_{contract code}, as in ConvexityAdjustment_USD_SOFR_H5";
    case QuoteInstrument::CapletFloorlet:
      return "CapletFloorlet_{currency}_{index}_{index tenor}_{expiry}_{strike kind}[_{strike value}]_{strategy}_"
             "{volatility type}, as in CapletFloorlet_USD_TermSOFR3m_3M_1Y_Absolute_0.04_Straddle_Normal";
    // The identifier word here is "Swaption", not the enumerator's name, so a form cannot be built
    // from the enumerator's spelling.
    case QuoteInstrument::EuropeanSwaption:
      return "Swaption_{currency}_{index}_{expiry}_{swap tenor}[_{frequency}[_{frequency}]]_{strike kind}[_{strike "
             "value}]_{volatility type}, as in Swaption_USD_SOFR_1Y_5Y_ATM_Normal";
    case QuoteInstrument::CapFloor:
      return "CapFloor_{currency}_{index}_{tenor}[_{frequency}]_{strike kind}[_{strike value}]_{volatility type}, as "
             "in CapFloor_USD_TermSOFR3m_5Y_Quarterly_Absolute_0.04_Normal";
    case QuoteInstrument::Cds: return "Cds_{reference name}_{currency}_{tenor}, as in Cds_ACME_USD_5Y";
  }
  return {};
}

// A count failure of `kind`'s identifier: "{message}{identifier}; expected {form}".
[[noreturn]] void fail_form(QuoteInstrument kind, std::string_view message, std::string_view identifier) {
  // The message has to bring its own closing ": ", since the identifier is appended directly after
  // it.
  fail(std::string(message) + quoted(identifier) + "; expected " + std::string(identifier_form(kind)));
}

// The count includes the instrument word, so 4 stands for OIS_USD_SOFR_1Y. Parsers call this
// before touching s[1] and beyond, as a span's index is not checked; raising the highest fixed
// index a parser reads means raising its count too. It sets no upper limit.
void require_at_least(QuoteInstrument kind, Segments s, std::size_t count, std::string_view message,
                      std::string_view identifier) {
  if (s.size() < count) fail_form(kind, message, identifier);
}

// The position is tested here because the optional fields before it can use up the segments that a
// parser's minimum count allowed for. "CapFloor_USD_TermSOFR3m_5Y_Absolute_0.04" has the required
// six, but the strike value takes the last one, so position 6 is past the end.
std::optional<VolatilityType> volatility_at(Segments s, std::size_t position, std::string_view identifier) {
  if (position >= s.size()) fail("Missing vol type in: " + quoted(identifier));
  return parse_volatility_type(s[position]);
}

// The match is exact and case-sensitive. It has to run before strike_of, which does not reject
// unknown words.
void require_strike_kind(std::string_view kind) {
  if (kind != "Absolute" && kind != "ATM" && kind != "Relative") fail("Unknown strike type: " + quoted(kind));
}

// The value is ignored for ATM. Whatever is neither ATM nor Absolute becomes a relative strike, so
// the kind must already have passed require_strike_kind.
Strike strike_of(std::string_view kind, double value) {
  if (kind == "ATM") return Strike::atm();
  return kind == "Absolute" ? Strike::absolute(value) : Strike::relative(value);
}

// Caps and swaptions: the strike kind at p, an optional value after it, then the volatility type.
void strike_and_volatility(QuoteDetails& d, Segments s, std::size_t p, std::string_view identifier) {
  // The caller guarantees that s[p] exists: parse_cap_floor by its minimum count, parse_swaption
  // by an explicit test.
  require_strike_kind(s[p]);
  double value = 0.0;
  std::size_t vol_at = p + 1;
  if (p + 1 < s.size()) {
    // Whether a strike value is present is decided by whether the segment reads as a number. In
    // "Swaption_USD_SOFR_1Y_5Y_ATM_Normal" p is 5 and "Normal" is no number, so the volatility
    // type is read at 6; with "Absolute_0.04_Normal" the value takes 6 and the volatility type
    // moves to 7.
    if (const auto number = read_number(s[p + 1])) {
      value = *number;
      vol_at = p + 2;
    }
  }
  d.strike = strike_of(s[p], value);
  d.volatility_type = volatility_at(s, vol_at, identifier);
}

// Lenient pair of frequencies from position p (basis and cross-currency swaps): a segment
// that names no frequency leaves it absent, and the second is read only after a first.
void lenient_frequencies(QuoteDetails& d, Segments s, std::size_t p) {
  if (s.size() > p) {
    d.first_frequency = try_frequency(s[p]);
    // The size test keeps s[p + 1] in range: with p = 5 a second frequency needs at least seven
    // segments.
    if (d.first_frequency && s.size() >= p + 2) d.second_frequency = try_frequency(s[p + 1]);
  }
}

QuoteDetails parse_fixed_rate_deposit(std::string_view id, Segments s) {
  // The four fields include the instrument word itself, leaving currency, index and tenor.
  if (s.size() != 4) {
    fail_form(QuoteInstrument::FixedRateDeposit, "FixedRateDeposit identifier must contain exactly four fields: ", id);
  }
  QuoteDetails d = start(QuoteInstrument::FixedRateDeposit, id);
  d.currency = parse_currency(s[1]);
  d.market_index = MarketIndex::parse(s[2]);
  d.tenor = Period::parse(s[3]);
  return d;
}

// Reads four fixed fields, then walks a cursor p over the optional ones in the order frequency,
// coupon, strategy. A step moves p only when its field reads. For
// "FixedRateBond_USD_SOFR_10Y_0.045_AnchorYield", segment 4 is no frequency, so p stays 4; the
// coupon takes it to 5 and the strategy to 6, the segment count, so nothing is left over.
QuoteDetails parse_fixed_rate_bond(std::string_view id, Segments s) {
  require_at_least(QuoteInstrument::FixedRateBond, s, 4, "FixedRateBond identifier too short: ", id);
  QuoteDetails d = start(QuoteInstrument::FixedRateBond, id);
  d.currency = parse_currency(s[1]);
  d.market_index = MarketIndex::parse(s[2]);
  d.tenor = Period::parse(s[3]);
  std::size_t p = 4;
  if (s.size() > 4) {
    d.first_frequency = try_frequency(s[4]);
    if (d.first_frequency) p = 5;
  }
  if (p < s.size()) {
    if (const auto coupon = read_number(s[p])) {
      d.coupon_rate = coupon;
      ++p;
    }
  }
  if (p < s.size()) {
    if (s[p] == "AnchorPrice") {
      d.bond_calibration_strategy = BondCalibrationStrategy::AnchorPrice;
    } else if (s[p] == "AnchorYield") {
      d.bond_calibration_strategy = BondCalibrationStrategy::AnchorYield;
    } else {
      // A misspelled frequency or coupon also ends up here: the steps above pass over what they
      // cannot read, and this is the last one that could claim the segment.
      fail("Unknown fixed-rate bond calibration strategy: " + quoted(s[p]));
    }
    ++p;
  }
  // Anything after the strategy is refused, including optional fields given in the wrong order,
  // such as a coupon behind AnchorYield.
  if (p < s.size()) fail("Unexpected fields in fixed-rate bond identifier: " + quoted(id));
  return d;
}

// The second index sits before the tenor, which moves the optional frequencies to position 5.
QuoteDetails parse_basis_swap(std::string_view id, Segments s) {
  require_at_least(QuoteInstrument::BasisSwap, s, 5, "BasisSwap identifier too short: ", id);
  QuoteDetails d = start(QuoteInstrument::BasisSwap, id);
  d.currency = parse_currency(s[1]);
  d.market_index = MarketIndex::parse(s[2]);
  d.second_market_index = MarketIndex::parse(s[3]);
  d.tenor = Period::parse(s[4]);
  lenient_frequencies(d, s, 5);
  return d;
}

// Swaps and OIS: currency, index, tenor and two strict frequencies.
void swap_fields(QuoteDetails& d, Segments s) {
  d.currency = parse_currency(s[1]);
  d.market_index = MarketIndex::parse(s[2]);
  d.tenor = Period::parse(s[3]);
  // For an OIS these two segments are also the first two convention fields, since ois_conventions
  // takes everything from segment 4 on. Each must therefore be empty or a frequency name there as
  // well, or the parse fails.
  if (s.size() >= 5) d.first_frequency = strict_frequency(s[4]);
  if (s.size() >= 6) d.second_frequency = strict_frequency(s[5]);
}

QuoteDetails parse_ois(std::string_view id, Segments s) {
  require_at_least(QuoteInstrument::OIS, s, 4, "OIS identifier too short: ", id);
  QuoteDetails d = start(QuoteInstrument::OIS, id);
  // This must come before the ois_conventions call below, which throws while the market index is
  // not set.
  swap_fields(d, s);
  // The conventions are not kept (the identifier holds them), but a quote whose fields do
  // not read must fail here, when the store is built, not at first use.
  (void)d.ois_conventions();
  return d;
}

QuoteDetails parse_swap(std::string_view id, Segments s) {
  // The upper limit matters because swap_fields reads nothing beyond s[5]: a seventh segment would
  // otherwise be dropped without an error. parse_ois has no such limit, as its further segments
  // are convention fields.
  if (s.size() < 4 || s.size() > 6) {
    fail_form(QuoteInstrument::Swap, "Swap identifier requires four to six fields: ", id);
  }
  QuoteDetails d = start(QuoteInstrument::Swap, id);
  swap_fields(d, s);
  return d;
}

// Shared by calls and puts, which differ only in kind and message. The six required segments
// include the strike value even when it is empty: "EquityCall_USD_SPX_1Y_ATM" has five and fails,
// and the trailing separator supplies the sixth. The equity name becomes an equity index directly,
// without going through MarketIndex::parse.
QuoteDetails parse_equity_option(QuoteInstrument kind, std::string_view message, std::string_view id, Segments s) {
  require_at_least(kind, s, 6, message, id);
  QuoteDetails d = start(kind, id);
  d.currency = parse_currency(s[1]);
  d.market_index = MarketIndex::equity(std::string(s[2]));
  d.tenor = Period::parse(s[3]);
  // The one expiry segment fills both fields, so tenor and option_expiry agree for these options.
  d.option_expiry = d.tenor;
  d.strike = parse_strike(id, s[4], s[5]);
  return d;
}

// The pair takes the place of currency and index, so five segments are enough, again counting an
// empty ATM strike value. "EURUSD" gives first_currency EUR, second_currency USD and an index
// built from the same pair; the currency field is not assigned here.
QuoteDetails parse_fx_option(QuoteInstrument kind, std::string_view message, std::string_view id, Segments s) {
  require_at_least(kind, s, 5, message, id);
  QuoteDetails d = start(kind, id);
  const auto [base, quote] = parse_fx_pair(s[1]);
  d.tenor = Period::parse(s[2]);
  d.option_expiry = d.tenor;
  d.strike = parse_strike(id, s[3], s[4]);
  d.first_currency = base;
  d.second_currency = quote;
  return d.with_market_index(MarketIndex::fx_pair(FxPair(base, quote)));
}

QuoteDetails parse_fix_float_cross_currency_swap(std::string_view id, Segments s) {
  require_at_least(QuoteInstrument::FixFloatCrossCurrencySwap, s, 5, "FixFloatCrossCurrencySwap identifier too short: ",
                   id);
  QuoteDetails d = start(QuoteInstrument::FixFloatCrossCurrencySwap, id);
  d.currency = parse_currency(s[1]);
  // The domestic currency is stored twice, so that first_currency and second_currency together
  // hold the swap's pair: USD and EUR for "FixFloatCrossCurrencySwap_USD_EURIBOR3m_EUR_5Y".
  d.first_currency = d.currency;
  d.market_index = MarketIndex::parse(s[2]);
  d.second_currency = parse_currency(s[3]);
  d.tenor = Period::parse(s[4]);
  lenient_frequencies(d, s, 5);
  return d;
}

// Same layout as the fix-float swap with a second index inserted at position 3, so the foreign
// currency, the tenor and the optional frequencies each sit one place later.
QuoteDetails parse_float_float_cross_currency_swap(std::string_view id, Segments s) {
  require_at_least(QuoteInstrument::FloatFloatCrossCurrencySwap, s, 6,
                   "FloatFloatCrossCurrencySwap identifier too short: ", id);
  QuoteDetails d = start(QuoteInstrument::FloatFloatCrossCurrencySwap, id);
  d.currency = parse_currency(s[1]);
  d.first_currency = d.currency;
  d.market_index = MarketIndex::parse(s[2]);
  d.second_market_index = MarketIndex::parse(s[3]);
  d.second_currency = parse_currency(s[4]);
  d.tenor = Period::parse(s[5]);
  lenient_frequencies(d, s, 6);
  return d;
}

// The strategy has no default: the count must be exactly four and the last segment must be one of
// two exact words. Unlike parse_fx_option, this sets no market index; the pair is held in
// first_currency and second_currency alone.
QuoteDetails parse_fx_forward(std::string_view id, Segments s) {
  if (s.size() != 4) {
    fail_form(QuoteInstrument::FxForward, "FxForward identifier must contain a calibration strategy: ", id);
  }
  QuoteDetails d = start(QuoteInstrument::FxForward, id);
  const auto [base, quote] = parse_fx_pair(s[1]);
  d.first_currency = base;
  d.second_currency = quote;
  d.tenor = Period::parse(s[2]);
  if (s[3] == "AnchorForwardPoints") {
    d.fx_forward_calibration_strategy = FxForwardCalibrationStrategy::AnchorForwardPoints;
  } else if (s[3] == "AnchorOutrightPrice") {
    d.fx_forward_calibration_strategy = FxForwardCalibrationStrategy::AnchorOutrightPrice;
  } else {
    fail("Unknown FX forward calibration strategy: " + quoted(s[3]));
  }
  return d;
}

// Shared by futures and convexity adjustments, which have the same fields. The contract code is
// kept as text and not interpreted here.
QuoteDetails parse_future_like(QuoteInstrument kind, std::string_view message, std::string_view id, Segments s) {
  require_at_least(kind, s, 4, message, id);
  QuoteDetails d = start(kind, id);
  d.currency = parse_currency(s[1]);
  d.market_index = MarketIndex::parse(s[2]);
  d.contract_code = std::string(s[3]);
  return d;
}

QuoteDetails parse_caplet_floorlet(std::string_view id, Segments s) {
  // Eight is the count without a strike value: the instrument word, currency, index, index tenor,
  // expiry, strike kind, strategy and volatility type.
  require_at_least(QuoteInstrument::CapletFloorlet, s, 8, "CapletFloorlet identifier too short: ", id);
  QuoteDetails d = start(QuoteInstrument::CapletFloorlet, id);
  d.currency = parse_currency(s[1]);
  const MarketIndex index = MarketIndex::parse(s[2]);
  d.index_tenor = Period::parse(s[3]);
  d.option_expiry = Period::parse(s[4]);
  require_strike_kind(s[5]);
  double value = 0.0;
  std::size_t strategy_at = 6;
  // The same test for an optional value as in strike_and_volatility, but with the strategy
  // following it. strategy_at is at most 7, which the minimum of eight keeps in range. If a value
  // is given and the volatility type left out, volatility_at is asked for position 8 and reports
  // it missing.
  if (const auto number = read_number(s[6])) {
    value = *number;
    strategy_at = 7;
  }
  d.strike = strike_of(s[5], value);
  d.option_strategy = parse_option_strategy(s[strategy_at]);
  d.volatility_type = volatility_at(s, strategy_at + 1, id);
  return d.with_market_index(index);
}

QuoteDetails parse_swaption(std::string_view id, Segments s) {
  // Seven is the count without frequencies or strike value, and it also makes s[5] and s[6]
  // readable below without further tests.
  require_at_least(QuoteInstrument::EuropeanSwaption, s, 7, "Swaption identifier too short: ", id);
  QuoteDetails d = start(QuoteInstrument::EuropeanSwaption, id);
  d.currency = parse_currency(s[1]);
  const MarketIndex index = MarketIndex::parse(s[2]);
  d.option_expiry = Period::parse(s[3]);
  d.tenor = Period::parse(s[4]);
  std::size_t p = 5;
  // The strike kind follows directly when no frequency is given, so p ends at 5, 6 or 7 after
  // none, one or two frequencies. The second is tried only when the first was found.
  d.first_frequency = try_frequency(s[5]);
  if (d.first_frequency) {
    p = 6;
    d.second_frequency = try_frequency(s[6]);
    if (d.second_frequency) p = 7;
  }
  // Two frequencies can use up the minimum of seven: "Swaption_USD_SOFR_1Y_5Y_Annual_Annual"
  // leaves p at 7 with no strike kind. Without this test strike_and_volatility would index past
  // the end.
  if (p >= s.size()) fail_form(QuoteInstrument::EuropeanSwaption, "Swaption identifier too short: ", id);
  strike_and_volatility(d, s, p, id);
  return d.with_market_index(index);
}

// Takes at most one frequency, so p is 4 or 5 and the minimum of six keeps the strike kind in
// range. A volatility type missing after that is reported by volatility_at.
QuoteDetails parse_cap_floor(std::string_view id, Segments s) {
  require_at_least(QuoteInstrument::CapFloor, s, 6, "CapFloor identifier too short: ", id);
  QuoteDetails d = start(QuoteInstrument::CapFloor, id);
  d.currency = parse_currency(s[1]);
  const MarketIndex index = MarketIndex::parse(s[2]);
  d.tenor = Period::parse(s[3]);
  std::size_t p = 4;
  d.first_frequency = try_frequency(s[4]);
  if (d.first_frequency) p = 5;
  strike_and_volatility(d, s, p, id);
  return d.with_market_index(index);
}

// The reference name comes before the currency, the reverse of the other kinds that carry both a
// name or index and a currency. It becomes a credit index directly, not through
// MarketIndex::parse.
QuoteDetails parse_cds(std::string_view id, Segments s) {
  require_at_least(QuoteInstrument::Cds, s, 4, "Cds identifier too short: ", id);
  QuoteDetails d = start(QuoteInstrument::Cds, id);
  d.market_index = MarketIndex::credit(std::string(s[1]));
  d.currency = parse_currency(s[2]);
  d.tenor = Period::parse(s[3]);
  return d;
}

// The single point where a kind is tied to its parser. Parsers serving two kinds are given the
// kind and the opening of their error message; the others know both. A new kind needs a case here
// and one in identifier_form.
QuoteDetails parse_kind(QuoteInstrument kind, std::string_view id, Segments s) {
  switch (kind) {
    case QuoteInstrument::FixedRateDeposit: return parse_fixed_rate_deposit(id, s);
    case QuoteInstrument::FixedRateBond: return parse_fixed_rate_bond(id, s);
    case QuoteInstrument::BasisSwap: return parse_basis_swap(id, s);
    case QuoteInstrument::OIS: return parse_ois(id, s);
    case QuoteInstrument::Swap: return parse_swap(id, s);
    case QuoteInstrument::EquityCall:
      return parse_equity_option(kind, "Call identifier too short: ", id, s);
    case QuoteInstrument::EquityPut:
      return parse_equity_option(kind, "Put identifier too short: ", id, s);
    case QuoteInstrument::FxCall: return parse_fx_option(kind, "FxCall identifier too short: ", id, s);
    case QuoteInstrument::FxPut: return parse_fx_option(kind, "FxPut identifier too short: ", id, s);
    case QuoteInstrument::FixFloatCrossCurrencySwap: return parse_fix_float_cross_currency_swap(id, s);
    case QuoteInstrument::FloatFloatCrossCurrencySwap: return parse_float_float_cross_currency_swap(id, s);
    case QuoteInstrument::FxForward: return parse_fx_forward(id, s);
    case QuoteInstrument::Future: return parse_future_like(kind, "Future identifier too short: ", id, s);
    case QuoteInstrument::ConvexityAdjustment:
      return parse_future_like(kind, "ConvexityAdjustment identifier too short: ", id, s);
    case QuoteInstrument::CapletFloorlet: return parse_caplet_floorlet(id, s);
    case QuoteInstrument::EuropeanSwaption: return parse_swaption(id, s);
    case QuoteInstrument::CapFloor: return parse_cap_floor(id, s);
    case QuoteInstrument::Cds: return parse_cds(id, s);
  }
  // Reached only for a kind without a case above; fail does not return, so no value is needed
  // after it.
  fail("Unknown instrument type in identifier: " + std::string(name(kind)));
}

}  // namespace

// The order of the tests decides the message. ATM with an empty value returns at once; after that
// the value must read as a number even for ATM, so ATM with "abc" reports a bad strike, while ATM
// with "5" reports that no value is allowed. Absolute or Relative with an empty value fails with
// the reason from read_number.
Strike parse_strike(std::string_view identifier, std::string_view kind, std::string_view value) {
  require_strike_kind(kind);
  if (kind == "ATM" && value.empty()) return Strike::atm();
  std::string reason;
  const auto number = read_number(value, &reason);
  if (!number) fail("Bad strike in " + quoted(identifier) + ": " + reason);
  if (kind == "ATM") fail("ATM strike in " + quoted(identifier) + " must not have a strike value");
  return strike_of(kind, *number);
}

std::pair<Currency, Currency> parse_fx_pair(std::string_view text) {
  // The length test also keeps both substr calls within the text, as substr throws
  // std::out_of_range when it starts past the end. "EURUSD" splits into EUR and USD.
  if (text.size() < 6) fail("Invalid FX currency pair: " + quoted(text));
  return {parse_currency(text.substr(0, 3)), parse_currency(text.substr(3, 3))};
}

// The segments are views into the caller's identifier and are used only during this call, since
// the details keep their own copies. The check for three parts comes before the kind lookup, so
// very short text is reported by its count even when its first word is unknown; the kind's parser
// then applies its own, higher minimum.
QuoteDetails QuoteDetails::parse(std::string_view identifier, char32_t separator) {
  const std::string sep = encode_utf8(separator);
  const std::vector<std::string_view> segments = split(identifier, sep);
  if (segments.size() < 3) fail("Identifier has fewer than 3 parts: " + quoted(identifier));
  const auto kind = quote_instrument_from_word(segments[0]);
  if (!kind) fail("Unknown instrument type in identifier: " + quoted(segments[0]));
  return parse_kind(*kind, identifier, segments);
}

// Rebuilds the conventions on each call from two sources: the index comes from market_index, the
// overriding fields from the stored identifier.
OisConventions QuoteDetails::ois_conventions() const {
  if (kind != QuoteInstrument::OIS) fail("Not an OIS quote");
  // The index can be absent in details that did not come from parse.
  if (!market_index) throw CvError::value_not_set("OIS index");
  // The identifier was split at the character right after "OIS" when it was parsed.
  std::string sep = "_";
  // The separator is not stored, so it is recovered from the text; "_" stands in when the
  // identifier does not start with "OIS" or ends there.
  if (identifier.size() > 3 && identifier.starts_with("OIS")) {
    const std::size_t length = utf8_char_length(identifier, 3);
    // A character may take several bytes, and all of them belong to the separator. A reported
    // length of 0 is taken as one byte, so sep is never empty and split can advance.
    sep = identifier.substr(3, length == 0 ? 1 : length);
  }
  const std::vector<std::string_view> segments = split(identifier, sep);
  // The first four segments are the word, currency, index and tenor. "OIS_USD_SOFR_1Y" therefore
  // passes no fields, and "OIS_USD_SOFR_1Y_Annual" passes one.
  const auto fields = segments.size() > 4 ? Segments(segments).subspan(4) : Segments();
  return OisConventions::for_index(*market_index).with_quote_fields(fields);
}

// Works on a copy and leaves this object as it was. The identifier is not rewritten, so it can
// name a different index afterwards; for an OIS, ois_conventions then starts from the new index
// but still applies the fields in the old text.
QuoteDetails QuoteDetails::with_market_index(MarketIndex index) const {
  QuoteDetails out = *this;
  out.market_index = std::move(index);
  return out;
}

}  // namespace corvane
