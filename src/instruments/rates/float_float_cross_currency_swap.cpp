/*
 * Stores two finished floating legs with their indices and currencies, and compiles the template
 * for the two number types in use.
 */
#include "instruments/rates/float_float_cross_currency_swap.hpp"

#include <utility>

namespace corvane {

template <Scalar T>
FloatFloatCrossCurrencySwap<T>::FloatFloatCrossCurrencySwap(std::string identifier, Leg<T> domestic_leg,
                                                            Leg<T> foreign_leg, MarketIndex domestic_market_index,
                                                            MarketIndex foreign_market_index,
                                                            Currency domestic_currency, Currency foreign_currency)
    : identifier_(std::move(identifier)),
      domestic_market_index_(std::move(domestic_market_index)),
      foreign_market_index_(std::move(foreign_market_index)),
      domestic_currency_(domestic_currency),
      foreign_currency_(foreign_currency) {
  legs_.reserve(2);
  // Position alone tells the legs apart in legs(): domestic at 0, foreign at 1, the same order as
  // the index and currency arguments.
  legs_.push_back(std::move(domestic_leg));
  legs_.push_back(std::move(foreign_leg));
}

// The header declares these instantiations extern, so dropping one leaves its users without a
// constructor to link to.
template class FloatFloatCrossCurrencySwap<double>;
template class FloatFloatCrossCurrencySwap<Dual>;

}  // namespace corvane
