// The contingent claims of a product held in a trade: the product is built over plain
// numbers from its terms and the position (its side, and its amounts where it gives them),
// then each leg's cash flows become claims under the product's identifier. These are the
// products a netting set accepts.
//
//   std::vector<ContingentClaim> claims = trade_claims(swap_terms, position);
#pragma once

#include <vector>

#include "instruments/fixedincome/fixed_rate_bond_terms.hpp"
#include "instruments/fixedincome/fixed_rate_deposit_terms.hpp"
#include "instruments/fixedincome/floating_rate_note_terms.hpp"
#include "instruments/rates/basis_swap_terms.hpp"
#include "instruments/rates/fix_float_cross_currency_swap_terms.hpp"
#include "instruments/rates/float_float_cross_currency_swap_terms.hpp"
#include "instruments/rates/swap_terms.hpp"
#include "instruments/trade_position_terms.hpp"
#include "xva/contingent_claim.hpp"

namespace corvane {

// A contract the builder refuses is the builder's CvError; a leg that cannot become claims
// is the conversion's.
std::vector<ContingentClaim> trade_claims(const SwapTerms& terms, const TradePositionTerms& position);
std::vector<ContingentClaim> trade_claims(const BasisSwapTerms& terms, const TradePositionTerms& position);
std::vector<ContingentClaim> trade_claims(const FloatFloatCrossCurrencySwapTerms& terms,
                                          const TradePositionTerms& position);
std::vector<ContingentClaim> trade_claims(const FixFloatCrossCurrencySwapTerms& terms,
                                          const TradePositionTerms& position);
std::vector<ContingentClaim> trade_claims(const FloatingRateNoteTerms& terms, const TradePositionTerms& position);
std::vector<ContingentClaim> trade_claims(const FixedRateDepositTerms& terms, const TradePositionTerms& position);
// The bond on the position's notional where it gives one. The position must carry a
// pricing anchor, as it must to be priced (ValueNotSet "Bond pricing anchor", after the
// builder's errors), though the claims are simulated on the curves and the anchor does not
// move them.
std::vector<ContingentClaim> trade_claims(const FixedRateBondTerms& terms, const TradePositionTerms& position);

}  // namespace corvane
