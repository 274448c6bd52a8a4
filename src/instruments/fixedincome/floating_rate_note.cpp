/*
 * Stores a floating-rate note's built leg and indices as given, without checks; the forward index
 * is mandatory while the discount index may be empty.
 */
#include "instruments/fixedincome/floating_rate_note.hpp"

#include <utility>

namespace corvane {

template <Scalar T>
FloatingRateNote<T>::FloatingRateNote(Leg<T> leg, std::string identifier, std::optional<MarketIndex> discount_index,
                                      MarketIndex forward_index, double units, Currency currency)
    : leg_(std::move(leg)),
      identifier_(std::move(identifier)),
      discount_index_(std::move(discount_index)),
      forward_index_(std::move(forward_index)),
      units_(units),
      currency_(currency) {}

// Pairs with the header's extern declarations, which stop including files from instantiating these
// two themselves.
template class FloatingRateNote<double>;
template class FloatingRateNote<Dual>;

}  // namespace corvane
