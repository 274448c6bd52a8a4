// QuoteDetails: the typed reading of a quote identifier such as "OIS_USD_SOFR_1Y" or
// "Swaption_USD_SOFR_1Y_5Y_ATM_Normal": the kind of instrument the quote stands for and
// the currency, index, tenor, strike and other fields its segments name. Parsing is purely
// textual; whether the fields fit together is checked by the builders that use them.
//
//   QuoteDetails d = QuoteDetails::parse("FxCall_EURUSD_6M_Absolute_1.1");  // d.strike == Absolute(1.1)
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "currencies/currency.hpp"
#include "indices/market_index.hpp"
#include "quotes/quote_kinds.hpp"
#include "time/conventions.hpp"
#include "time/date.hpp"
#include "time/period.hpp"
#include "volatility_indexing/strike.hpp"
#include "volatility_indexing/volatility_type.hpp"

namespace corvane {

struct OisConventions;

struct QuoteDetails {
  QuoteInstrument kind = QuoteInstrument::FixedRateDeposit;
  // The whole identifier exactly as given, separators included.
  std::string identifier;
  std::optional<Currency> currency;
  std::optional<MarketIndex> market_index;
  std::optional<MarketIndex> second_market_index;
  // FX base currency, or the domestic currency of a cross-currency swap.
  std::optional<Currency> first_currency;
  // FX quote currency, or the foreign currency of a cross-currency swap.
  std::optional<Currency> second_currency;
  // The tenor; the underlying swap tenor of a swaption.
  std::optional<Period> tenor;
  std::optional<Period> option_expiry;
  std::optional<Period> index_tenor;
  std::optional<Frequency> first_frequency;
  std::optional<Frequency> second_frequency;
  std::optional<Strike> strike;
  std::optional<double> coupon_rate;
  std::optional<std::string> contract_code;
  std::optional<BondCalibrationStrategy> bond_calibration_strategy;
  std::optional<FxForwardCalibrationStrategy> fx_forward_calibration_strategy;
  std::optional<VolatilityType> volatility_type;
  std::optional<OptionStrategy> option_strategy;
  // No identifier form sets it; swap and OIS quotes built from details carrying one end
  // on it.
  std::optional<Date> end_date;

  // Splits at every `separator` (empty segments kept) and reads the segments by the
  // grammar of the kind named by the first one. Failures are CvError values naming the
  // identifier ("Identifier has fewer than 3 parts: OIS_USD", "Swap identifier requires
  // four to six fields: ..."), or the unchanged error of the segment's own reader
  // ("Invalid currency: USX").
  static QuoteDetails parse(std::string_view identifier, char32_t separator = U'_');

  // The conventions of an OIS quote: its index's defaults with the identifier's optional
  // fields applied. InvalidValue "Not an OIS quote" for another kind.
  OisConventions ois_conventions() const;

  [[nodiscard]] QuoteDetails with_market_index(MarketIndex index) const;

  friend bool operator==(const QuoteDetails&, const QuoteDetails&) = default;
};

// The readers the option and FX grammars share. parse_strike: "Absolute", "ATM" or
// "Relative" with a value text ("ATM" takes an empty one); parse_fx_pair: two currency
// codes in the first six bytes of the text, anything after them ignored.
Strike parse_strike(std::string_view identifier, std::string_view kind, std::string_view value);
std::pair<Currency, Currency> parse_fx_pair(std::string_view text);

}  // namespace corvane
