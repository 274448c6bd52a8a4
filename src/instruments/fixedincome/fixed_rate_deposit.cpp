/*
 * Stores a deposit's built leg beside its own start and maturity dates; the constructor does not
 * compare them with the leg's, so the caller must pass matching ones, as MakeFixedRateDeposit
 * does.
 */
#include "instruments/fixedincome/fixed_rate_deposit.hpp"

#include <utility>

namespace corvane {

template <Scalar T>
FixedRateDeposit<T>::FixedRateDeposit(Leg<T> leg, std::string identifier, std::optional<MarketIndex> discount_index,
                                      double units, Date start_date, Date maturity_date, Currency currency)
    : leg_(std::move(leg)),
      identifier_(std::move(identifier)),
      discount_index_(std::move(discount_index)),
      units_(units),
      start_date_(start_date),
      maturity_date_(maturity_date),
      currency_(currency) {}

template class FixedRateDeposit<double>;
template class FixedRateDeposit<Dual>;

}  // namespace corvane
