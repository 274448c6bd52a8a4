/*
 * Stores the values a leg is made of and compiles the class for the number types double and Dual.
 */
#include "instruments/cashflows/leg.hpp"

#include <utility>

namespace corvane {

// Cash flows, indices, rate and spread arrive by value and are moved into place, so a caller that
// passes temporaries avoids a deep copy.
template <Scalar T>
Leg<T>::Leg(std::vector<CashflowType<T>> cashflows, Currency currency, Side side, AssetClass asset_class,
            std::optional<MarketIndex> discount_index, std::optional<MarketIndex> forward_index,
            std::optional<InterestRate<T>> rate, std::optional<T> spread, std::size_t leg_id, Date first_date,
            Date last_date, bool is_linear)
    : cashflows_(std::move(cashflows)),
      currency_(currency),
      side_(side),
      asset_class_(asset_class),
      discount_index_(std::move(discount_index)),
      forward_index_(std::move(forward_index)),
      rate_(std::move(rate)),
      spread_(std::move(spread)),
      leg_id_(leg_id),
      first_date_(first_date),
      last_date_(last_date),
      is_linear_(is_linear) {}

template class Leg<double>;
template class Leg<Dual>;

}  // namespace corvane
