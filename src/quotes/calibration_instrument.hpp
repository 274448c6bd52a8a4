// CalibrationInstrumentType: the product a curve quote stands for, built over plain numbers
// at unit notional from the quote's parsed identifier and one of its levels. A bootstrapper
// prices these against trial curves; CalibrationInstrument keeps one with its quote, value,
// level and pillar date.
//
//   auto inst = build_instrument(quote, Date(2025, 1, 15), Level::Mid);  // OIS_USD_SOFR_5Y -> OIS
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "instruments/equity/equity_european_option.hpp"
#include "instruments/fixedincome/fixed_rate_bond.hpp"
#include "instruments/fixedincome/fixed_rate_deposit.hpp"
#include "instruments/fx/fx_european_option.hpp"
#include "instruments/fx/fx_forward.hpp"
#include "instruments/option_type.hpp"
#include "instruments/rates/basis_swap.hpp"
#include "instruments/rates/cap_floor.hpp"
#include "instruments/rates/european_swaption.hpp"
#include "instruments/rates/fix_float_cross_currency_swap.hpp"
#include "instruments/rates/float_float_cross_currency_swap.hpp"
#include "instruments/rates/overnight_index_swap.hpp"
#include "instruments/rates/rate_futures.hpp"
#include "instruments/rates/swap.hpp"
#include "quotes/level.hpp"
#include "quotes/quote.hpp"
#include "quotes/quote_kinds.hpp"
#include "time/date.hpp"

namespace corvane {

// Every kind of calibration instrument, in the order their tags are numbered.
enum class CalibrationInstrumentKind : std::uint8_t {
  FixedRateDeposit,
  FixedRateBond,
  OIS,
  Swap,
  BasisSwap,
  RateFutures,
  FxForward,
  FixFloatCrossCurrencySwap,
  FloatFloatCrossCurrencySwap,
  EquityCall,
  EquityPut,
  FxCall,
  FxPut,
  CapFloor,
  CapletFloorlet,
  EuropeanSwaption,
};

// "CalibrationInstrumentType::OIS": the qualified name residual checks print.
std::string_view debug_name(CalibrationInstrumentKind kind);

// A bond and what its quote's value is matched against: price or yield.
struct BondCalibration {
  FixedRateBond<double> bond;
  BondCalibrationStrategy strategy = BondCalibrationStrategy::AnchorYield;
};

// An FX forward and whether its quote is forward points or the outright rate.
struct FxForwardCalibration {
  FxForward forward;
  FxForwardCalibrationStrategy strategy = FxForwardCalibrationStrategy::AnchorOutrightPrice;
};

class CalibrationInstrumentType {
 public:
  using Variant = std::variant<FixedRateDeposit<double>, BondCalibration, OvernightIndexSwap, Swap<double>,
                               BasisSwap<double>, RateFutures, FxForwardCalibration,
                               FixFloatCrossCurrencySwap<double>, FloatFloatCrossCurrencySwap<double>,
                               EquityEuropeanOption, FxEuropeanOption, CapFloor, CapletFloorlet, EuropeanSwaption>;

  explicit CalibrationInstrumentType(Variant value) : value_(std::move(value)) {}

  // Call and put options share one product type; the kind tells them apart.
  CalibrationInstrumentKind kind() const;
  const Variant& variant() const noexcept { return value_; }

  // The date the instrument fixes on a curve: the last date of its (latest) leg, a
  // futures' end date. Plain reading; nothing is adjusted here.
  Date pillar_date() const;

 private:
  Variant value_;
};

// The instrument `quote` stands for, at `reference_date` and the value of `level`. The
// level is read first, so a missing level is reported ("No mid quote available") even for
// a kind that never builds. `fx_spot` is the domestic notional of cross-currency swaps.
CalibrationInstrumentType build_instrument(const Quote& quote, Date reference_date, Level level,
                                           std::optional<double> fx_spot = std::nullopt);

// The option arms of build_instrument, callable alone: an option of one tenor's expiry at
// the quote's strike. The quote's level (a volatility) is not part of the product.
CalibrationInstrumentType build_fx_option(const Quote& quote, Date reference_date, OptionType type);
CalibrationInstrumentType build_equity_option(const Quote& quote, Date reference_date, OptionType type);

// One quote of a curve resolved into its instrument, the value it calibrates to and the
// pillar date it fixes.
struct CalibrationInstrument {
  Quote quote;
  CalibrationInstrumentType instrument;
  double value = 0.0;
  Date pillar;
  Level level = Level::Mid;

  Date pillar_date() const { return pillar; }
  const std::string& pillar_label() const { return quote.identifier(); }
};

}  // namespace corvane
