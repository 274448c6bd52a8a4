/*
 * Turns a product's terms and a position into contingent claims, one overload per product. Except
 * for the bond, build_trade applies the position and into_contingent_claims converts the result:
 * the swap goes in as a whole trade, the others as their legs under the product's identifier. The
 * bond is built directly from its terms, so its overload applies the position's notional and side
 * itself.
 */
#include "xva/trade_claims.hpp"

#include <utility>

#include "instruments/fixedincome/make_fixed_rate_bond.hpp"
#include "instruments/trade_positions.hpp"
#include "utils/cv_error.hpp"
#include "xva/into_contingent_claims.hpp"

namespace corvane {
namespace {

// Products whose builder puts the position's side on the legs.
template <class Product>
std::vector<ContingentClaim> legs_claims(const Product& product) {
  return into_contingent_claims(product.legs(), product.identifier());
}
// The single-leg counterpart of legs_claims, for products that expose leg() rather than legs().
template <class Product>
std::vector<ContingentClaim> leg_claims(const Product& product) {
  return into_contingent_claims(product.leg(), product.identifier());
}

}  // namespace

std::vector<ContingentClaim> trade_claims(const SwapTerms& terms, const TradePositionTerms& position) {
  return into_contingent_claims(build_trade(terms, position));
}
std::vector<ContingentClaim> trade_claims(const BasisSwapTerms& terms, const TradePositionTerms& position) {
  // The built trade is a temporary that lives until the end of this statement, so the instrument
  // can be passed by reference while its legs are converted.
  return legs_claims(build_trade(terms, position).instrument());
}
std::vector<ContingentClaim> trade_claims(const FloatFloatCrossCurrencySwapTerms& terms,
                                          const TradePositionTerms& position) {
  return legs_claims(build_trade(terms, position).instrument());
}
std::vector<ContingentClaim> trade_claims(const FixFloatCrossCurrencySwapTerms& terms,
                                          const TradePositionTerms& position) {
  return legs_claims(build_trade(terms, position).instrument());
}
std::vector<ContingentClaim> trade_claims(const FloatingRateNoteTerms& terms, const TradePositionTerms& position) {
  return leg_claims(build_trade(terms, position).instrument());
}
std::vector<ContingentClaim> trade_claims(const FixedRateDepositTerms& terms, const TradePositionTerms& position) {
  return leg_claims(build_trade(terms, position).instrument());
}
std::vector<ContingentClaim> trade_claims(const FixedRateBondTerms& terms, const TradePositionTerms& position) {
  FixedRateBondTerms held = terms;
  // The position's notional wins over the one in the terms: terms of 100 held in a position of 250
  // build a bond of 250. Without one, the terms' own notional stands.
  if (position.notional) held.notional = position.notional;
  const FixedRateBond<double> bond = MakeFixedRateBond<double>(std::move(held)).build();
  // Held to a pricing anchor as a priced bond position is, so that one position is refused
  // or taken alike wherever it goes.
  if (!position.pricing_anchor) throw CvError::value_not_set("Bond pricing anchor");
  // The side goes in as an argument because the bond was built without it; dropping it would lose
  // the position's direction.
  return into_contingent_claims(bond, position.side, bond.identifier());
}

}  // namespace corvane
