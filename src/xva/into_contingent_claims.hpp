// The contingent claims of legs and trade positions: one claim per cash flow, in leg order
// and cash-flow order, each carrying the trade's identifier and its leg's id, side and
// currency. A fixed coupon becomes a known amount of year fraction × rate per notional, a
// floating or capped/floored coupon a rate over its accrual period on the leg's forward
// index, a principal flow its amount as notional with +1 (redemptions and constant
// amounts) or -1 (disbursements, paid out as the cash-flow pricer signs them).
//
//   std::vector<ContingentClaim> claims = into_contingent_claims(swap_position);
//   std::vector<ContingentClaim> bond_claims = into_contingent_claims(bond_position, "UST-5Y");
#pragma once

#include <concepts>
#include <string_view>
#include <vector>

#include "instruments/cashflows/leg.hpp"
#include "instruments/fixedincome/fixed_rate_bond.hpp"
#include "instruments/rates/swap.hpp"
#include "xva/contingent_claim.hpp"

namespace corvane {

// What the XVA engine accepts as the source of a trade's claims.
template <class T>
concept IntoContingentClaims = requires(const T& source, std::string_view trade_id) {
  { into_contingent_claims(source, trade_id) } -> std::same_as<std::vector<ContingentClaim>>;
};

// CvError::NotImplemented "Nonstandard overnight observation conventions are not supported
// by XVA claim conversion" for an overnight coupon whose conventions are not standard; the
// whole conversion fails and no claim is returned.
std::vector<ContingentClaim> into_contingent_claims(const Leg<double>& leg, std::string_view trade_id);
// The legs in order, concatenated; the first failing leg fails the whole list.
std::vector<ContingentClaim> into_contingent_claims(const std::vector<Leg<double>>& legs, std::string_view trade_id);
// The bond's leg held on `side`. A bond leg always receives, so a short holding turns
// every claim to the paying side: the holder of a short bond owes its flows.
std::vector<ContingentClaim> into_contingent_claims(const FixedRateBond<double>& bond, Side side,
                                                    std::string_view trade_id);
// The bond's leg on the position's side.
std::vector<ContingentClaim> into_contingent_claims(const FixedRateBondTrade<double>& position,
                                                    std::string_view trade_id);
// The swap's legs under the swap's own identifier; the position's side is already on the
// legs.
std::vector<ContingentClaim> into_contingent_claims(const SwapTrade<double>& position);

}  // namespace corvane
