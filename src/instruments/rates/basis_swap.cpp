/*
 * Builds a basis swap by moving both legs into one vector, for the double and Dual number types.
 */
#include "instruments/rates/basis_swap.hpp"

#include <utility>

namespace corvane {

template <Scalar T>
BasisSwap<T>::BasisSwap(std::string identifier, Leg<T> pay_leg, Leg<T> receive_leg, MarketIndex pay_market_index,
                        MarketIndex receive_market_index, Currency currency)
    : identifier_(std::move(identifier)),
      pay_market_index_(std::move(pay_market_index)),
      receive_market_index_(std::move(receive_market_index)),
      currency_(currency) {
  // The push order fixes the positions seen through legs(); reversing it would put each leg in the
  // other's place.
  legs_.reserve(2);
  legs_.push_back(std::move(pay_leg));
  legs_.push_back(std::move(receive_leg));
}

// The constructor is defined in this source file, so another scalar type needs its own
// instantiation here.
template class BasisSwap<double>;
template class BasisSwap<Dual>;

}  // namespace corvane
