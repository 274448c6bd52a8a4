/*
 * Assembles the swap from two finished legs and compiles the template for the two number types in
 * use.
 */
#include "instruments/rates/fix_float_cross_currency_swap.hpp"

#include <utility>

namespace corvane {

template <Scalar T>
FixFloatCrossCurrencySwap<T>::FixFloatCrossCurrencySwap(std::string identifier, Leg<T> fixed_leg, Leg<T> floating_leg,
                                                        MarketIndex floating_index, Currency domestic_currency,
                                                        Currency foreign_currency)
    : identifier_(std::move(identifier)),
      floating_index_(std::move(floating_index)),
      domestic_currency_(domestic_currency),
      foreign_currency_(foreign_currency) {
  legs_.reserve(2);
  // The push order fixes the positions: legs()[0] is the domestic fixed leg, legs()[1] the foreign
  // floating one.
  legs_.push_back(std::move(fixed_leg));
  legs_.push_back(std::move(floating_leg));
}

template class FixFloatCrossCurrencySwap<double>;
template class FixFloatCrossCurrencySwap<Dual>;

}  // namespace corvane
