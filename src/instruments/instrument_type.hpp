// InstrumentType: the kinds of product a pricer configuration can be given for. A pricing
// context holds at most one configuration per type and finds it by the type.
//
//   InstrumentType t = InstrumentType::SteppedCouponBond;  // name(t) == "SteppedCouponBond"
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <type_traits>

namespace corvane {

class RecordReader;

enum class InstrumentType : std::uint8_t {
  FixedRateBond,
  SteppedCouponBond,
  FloatingRateNote,
  FixedRateDeposit,
  Swap,
  OIS,
  BasisSwap,
  FloatFloatCrossCurrencySwap,
  FixFloatCrossCurrencySwap,
  FxForward,
  FxEuropeanOption,
  EquityEuropeanOption,
  CreditDefaultSwap,
  CapFloor,
  CapletFloorlet,
  EuropeanSwaption,
  RateFutures,
};

// The last type closes the enumeration, so the count follows it.
inline constexpr std::size_t kInstrumentTypeCount = static_cast<std::size_t>(InstrumentType::RateFutures) + 1;

// The variant name: the text form in records and in every message.
std::string_view name(InstrumentType type);
// The variant name as text, or as a one-key object naming it (exact case).
InstrumentType read_value(RecordReader& r, std::type_identity<InstrumentType>);

}  // namespace corvane
