// The closed vocabularies of quote identifiers: the kind of instrument a quote stands for
// (its identifier's first segment), the calibration strategies of bond and FX-forward
// quotes, and the option strategies of caplet quotes.
//
//   auto kind = quote_instrument_from_word("Swaption");  // QuoteInstrument::EuropeanSwaption
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace corvane {

enum class QuoteInstrument : std::uint8_t {
  FixedRateDeposit,
  FixedRateBond,
  BasisSwap,
  OIS,
  Swap,
  EquityCall,
  EquityPut,
  FxCall,
  FxPut,
  FixFloatCrossCurrencySwap,
  FloatFloatCrossCurrencySwap,
  FxForward,
  Future,
  ConvexityAdjustment,
  CapletFloorlet,
  EuropeanSwaption,
  CapFloor,
  Cds,
};

inline constexpr std::size_t kQuoteInstrumentCount = 18;

// The variant name ("EuropeanSwaption").
std::string_view name(QuoteInstrument kind);
// The identifier's kind word ("Swaption" for EuropeanSwaption, else the variant name).
std::string_view kind_word(QuoteInstrument kind);
// Exact, case-sensitive match of a kind word.
std::optional<QuoteInstrument> quote_instrument_from_word(std::string_view word);

// What a bond quote's value is matched against: its price or its yield.
enum class BondCalibrationStrategy : std::uint8_t { AnchorPrice, AnchorYield };
// What an FX-forward quote's value is: forward points or the outright forward rate.
enum class FxForwardCalibrationStrategy : std::uint8_t { AnchorForwardPoints, AnchorOutrightPrice };
enum class OptionStrategy : std::uint8_t { Straddle, Strangle, RiskReversal, Butterfly };

std::string_view name(BondCalibrationStrategy strategy);
std::string_view name(FxForwardCalibrationStrategy strategy);
std::string_view name(OptionStrategy strategy);

// Exactly one of the four names; otherwise CvError::InvalidValue "Unknown option strategy: {text}".
OptionStrategy parse_option_strategy(std::string_view text);

}  // namespace corvane
