/*
 * Converts the enumerators of the quote vocabularies to text and back. The larger vocabularies
 * keep their names in tables indexed by enumerator value, and the reverse lookups scan in that
 * same order. The two strategies with two values choose by comparison instead.
 */
#include "quotes/quote_kinds.hpp"

#include <array>
#include <string>

#include "utils/cv_error.hpp"

namespace corvane {
namespace {

// Entries follow the enum's declaration order because name() indexes by the enumerator's value:
// Swap is 4 and finds "Swap". Reordering only one side gives wrong names without a compile error.
constexpr std::array<std::string_view, kQuoteInstrumentCount> kInstrumentNames = {
    "FixedRateDeposit", "FixedRateBond", "BasisSwap", "OIS", "Swap", "EquityCall", "EquityPut",
    "FxCall", "FxPut", "FixFloatCrossCurrencySwap", "FloatFloatCrossCurrencySwap", "FxForward",
    "Future", "ConvexityAdjustment", "CapletFloorlet", "EuropeanSwaption", "CapFloor", "Cds"};

constexpr std::array<std::string_view, 4> kOptionStrategyNames = {"Straddle", "Strangle", "RiskReversal",
                                                                  "Butterfly"};

}  // namespace

std::string_view name(QuoteInstrument kind) { return kInstrumentNames[static_cast<std::size_t>(kind)]; }

std::string_view kind_word(QuoteInstrument kind) {
  return kind == QuoteInstrument::EuropeanSwaption ? std::string_view("Swaption") : name(kind);
}

// Compares against kind_word, not name, so "Swaption" resolves at index 15 while
// "EuropeanSwaption" matches nothing. An unknown word is an empty result, not an error.
std::optional<QuoteInstrument> quote_instrument_from_word(std::string_view word) {
  for (std::size_t i = 0; i < kQuoteInstrumentCount; ++i) {
    const auto kind = static_cast<QuoteInstrument>(i);
    if (kind_word(kind) == word) return kind;
  }
  return std::nullopt;
}

std::string_view name(BondCalibrationStrategy strategy) {
  return strategy == BondCalibrationStrategy::AnchorPrice ? "AnchorPrice" : "AnchorYield";
}

std::string_view name(FxForwardCalibrationStrategy strategy) {
  return strategy == FxForwardCalibrationStrategy::AnchorForwardPoints ? "AnchorForwardPoints"
                                                                       : "AnchorOutrightPrice";
}

std::string_view name(OptionStrategy strategy) { return kOptionStrategyNames[static_cast<std::size_t>(strategy)]; }

OptionStrategy parse_option_strategy(std::string_view text) {
  for (std::size_t i = 0; i < kOptionStrategyNames.size(); ++i) {
    if (kOptionStrategyNames[i] == text) return static_cast<OptionStrategy>(i);
  }
  throw CvError::invalid_value("Unknown option strategy: " + std::string(text));
}

}  // namespace corvane
