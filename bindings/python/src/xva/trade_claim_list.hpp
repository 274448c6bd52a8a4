// The contingent claims of a Python Trade for a netting set: the trade's instrument, when
// it is one of the products a netting set accepts, built over plain numbers with the
// Trade's position and split into one claim per cash flow.
//
//   std::vector<ContingentClaim> c = claims(trade_holder);
#pragma once

#include <string>
#include <vector>

#include "trades/trade_holders.hpp"
#include "xva/contingent_claim.hpp"

namespace corvane {

// The products a netting set takes, their Python classes in the native table's order:
// "Swap, CrossCurrencySwap, BasisSwap, FixFloatCrossCurrencySwap, FixedRateBond,
// FloatingRateNote, FixedRateDeposit". Derived from the products that have claims, so the
// list and the refusal never disagree.
std::string netting_set_products();

// The claims of a Swap, CrossCurrencySwap, BasisSwap, FixFloatCrossCurrencySwap,
// FixedRateBond, FloatingRateNote or FixedRateDeposit (a Python subclass of one counts as
// it); the builder's or the conversion's CvError when the product cannot be built or split.
// Any other instrument is CorvaneError "unsupported instrument type in netting set: FxForward
// 'FX-1' is none of the products a netting set takes ({netting_set_products()})", followed
// for an FX forward by the two deposits it is written as. The terms are read under the
// instrument's thread check.
std::vector<ContingentClaim> claims(const TradeHolder& trade);

}  // namespace corvane
