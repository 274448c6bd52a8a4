#include "instruments/fixedincome/fixed_rate_bond.hpp"

#include <utility>

#include "instruments/product_checks.hpp"

namespace corvane {

template <Scalar T>
FixedRateBond<T>::FixedRateBond(Leg<T> leg, std::string identifier, std::optional<MarketIndex> discount_index,
                                double units, Currency currency)
    : leg_(std::move(leg)),
      identifier_(std::move(identifier)),
      discount_index_(std::move(discount_index)),
      units_(units),
      currency_(currency) {}

template <Scalar T>
FixedRateBondTrade<T>::FixedRateBondTrade(FixedRateBond<T> bond, BondPricingAnchor anchor, double notional,
                                          Date trade_date, std::optional<Date> settlement_date, Side side,
                                          std::optional<DayCounter> spread_day_counter)
    : bond_(std::move(bond)),
      anchor_(anchor),
      notional_(notional),
      trade_date_(trade_date),
      settlement_date_(settlement_date),
      side_(side),
      spread_day_counter_(spread_day_counter) {
  anchor_.validate();
  require_finite_positive(notional_, "Notional");
}

template <Scalar T>
RateDefinition FixedRateBondTrade<T>::yield_rate_definition() const {
  if (!bond_.leg().rate()) throw CvError::value_not_set("Fixed bond rate definition");
  return bond_.leg().rate()->rate_definition();
}

template class FixedRateBond<double>;
template class FixedRateBond<Dual>;
template class FixedRateBondTrade<double>;
template class FixedRateBondTrade<Dual>;

}  // namespace corvane
