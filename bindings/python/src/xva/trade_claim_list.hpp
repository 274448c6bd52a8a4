// The contingent claims of a Python Trade for a netting set: the trade's instrument, when
// it is one of the products a netting set accepts, built over plain numbers with the
// Trade's position and split into one claim per cash flow.
//
//   std::optional<std::vector<ContingentClaim>> c = claims(trade_holder);
#pragma once

#include <optional>
#include <vector>

#include "trades/trade_holders.hpp"
#include "xva/contingent_claim.hpp"

namespace corvane {

// Nothing when the instrument is not a Swap, CrossCurrencySwap, BasisSwap,
// FixFloatCrossCurrencySwap, FixedRateBond, FloatingRateNote or FixedRateDeposit (a Python
// subclass of one counts as it); the builder's or the conversion's CvError when the
// product cannot be built or split. The terms are read under the instrument's thread
// check.
std::optional<std::vector<ContingentClaim>> claims(const TradeHolder& trade);

}  // namespace corvane
