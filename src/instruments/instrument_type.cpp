/*
 * Ties each instrument type to its text through one table, used for both writing and reading.
 */
#include "instruments/instrument_type.hpp"

#include "utils/record_reader.hpp"

namespace corvane {
namespace {

// Indexed by enumerator value, so the order must match InstrumentType: Swap is 4 in both. Leaving
// out a name still compiles, but shifts later ones and leaves an empty last entry.
constexpr std::array<std::string_view, kInstrumentTypeCount> kNames = {
    "FixedRateBond",    "SteppedCouponBond",
    "FloatingRateNote", "FixedRateDeposit",
    "Swap",             "OIS",
    "BasisSwap",        "FloatFloatCrossCurrencySwap",
    "FixFloatCrossCurrencySwap", "FxForward",
    "FxEuropeanOption", "EquityEuropeanOption",
    "CreditDefaultSwap", "CapFloor",
    "CapletFloorlet",   "EuropeanSwaption",
    "RateFutures",
};

}  // namespace

std::string_view name(InstrumentType type) { return kNames.at(static_cast<std::size_t>(type)); }

InstrumentType read_value(RecordReader& r, std::type_identity<InstrumentType>) {
  return static_cast<InstrumentType>(r.read_unit_variant(kNames));
}

}  // namespace corvane
