/*
 * Stores the finished leg and quoting data of a fixed-rate bond without checking them, and takes
 * the yield convention from the leg's rate.
 */
#include "instruments/fixedincome/fixed_rate_bond.hpp"

#include <utility>

#include "utils/cv_error.hpp"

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
RateDefinition FixedRateBond<T>::yield_rate_definition() const {
  if (!leg_.rate()) throw CvError::value_not_set("Fixed bond rate definition");
  return leg_.rate()->rate_definition();
}

// The template bodies are visible only here, so another scalar type needs its own instantiation
// line.
template class FixedRateBond<double>;
template class FixedRateBond<Dual>;

}  // namespace corvane
