/*
 * Moves the two legs into one vector, fixed at index 0 and floating at 1, for the two number types
 * instantiated at the end.
 */
#include "instruments/rates/swap.hpp"

#include <utility>

namespace corvane {

template <Scalar T>
Swap<T>::Swap(std::string identifier, Leg<T> fixed_leg, Leg<T> floating_leg, MarketIndex market_index,
              Currency currency)
    : identifier_(std::move(identifier)), market_index_(std::move(market_index)), currency_(currency) {
  legs_.reserve(2);
  legs_.push_back(std::move(fixed_leg));
  legs_.push_back(std::move(floating_leg));
}

template class Swap<double>;
template class Swap<Dual>;

}  // namespace corvane
