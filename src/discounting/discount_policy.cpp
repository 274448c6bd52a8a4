/*
 * Turns the single answer of index_for into what callers need: a thrown refusal, an empty
 * optional, or a list of curves to request. All three methods ask index_for afresh, and nothing is
 * remembered between calls.
 */
#include "discounting/discount_policy.hpp"

#include <algorithm>
#include <utility>

namespace corvane {

MarketIndex DiscountPolicy::accept(const Discountable& thing) const {
  std::variant<MarketIndex, CvError> answer = index_for(thing);
  if (CvError* refusal = std::get_if<CvError>(&answer)) throw std::move(*refusal);
  return std::get<MarketIndex>(std::move(answer));
}

std::optional<MarketIndex> DiscountPolicy::try_accept(const Discountable& thing) const {
  std::variant<MarketIndex, CvError> answer = index_for(thing);
  if (MarketIndex* index = std::get_if<MarketIndex>(&answer)) return std::move(*index);
  return std::nullopt;
}

std::vector<MarketIndex> DiscountPolicy::curves_for(const Discountable& thing) const {
  std::vector<MarketIndex> indices = discount_indices();
  std::optional<MarketIndex> placed = try_accept(thing);
  // An index already listed is not requested twice: with SOFR listed, a thing placed on SOFR adds
  // nothing.
  if (placed && std::find(indices.begin(), indices.end(), *placed) == indices.end()) {
    indices.push_back(std::move(*placed));
  }
  return indices;
}

}  // namespace corvane
