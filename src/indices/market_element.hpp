// MarketElement: a market object built once for a market index (a curve, a surface, a
// simulation), shared by every copy of the element; and sorted_elements, the one order in
// which a map of elements is listed or visited.
//
//   for (const auto* element : sorted_elements(store.discount_curves)) element->curve_mut().put_pillars_on_tape();
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "indices/market_index.hpp"

namespace corvane {

// An index and a shared market object. Built objects are never replaced inside a handle;
// a pricer changes an object only to put its pillars on the tape, which every holder is
// meant to see.
template <class Object>
class MarketElement {
 public:
  MarketElement(MarketIndex market_index, std::shared_ptr<Object> object)
      : market_index_(std::move(market_index)), object_(std::move(object)) {}

  const MarketIndex& market_index() const { return market_index_; }
  const Object& object() const { return *object_; }
  Object& object_mut() const { return *object_; }
  const std::shared_ptr<Object>& handle() const { return object_; }

 private:
  MarketIndex market_index_;
  std::shared_ptr<Object> object_;
};

// A map's elements in ascending order of their index's display text (the debug text
// breaks the tie of an Other index spelt like a named one): the order of every listing
// and every visit whose result shows.
template <class Element>
std::vector<const Element*> sorted_elements(const std::unordered_map<MarketIndex, Element>& map) {
  std::vector<std::pair<std::pair<std::string, std::string>, const Element*>> keyed;
  keyed.reserve(map.size());
  for (const auto& [index, element] : map) keyed.push_back({{index.to_string(), index.debug_string()}, &element});
  std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<const Element*> out;
  out.reserve(keyed.size());
  for (const auto& entry : keyed) out.push_back(entry.second);
  return out;
}

}  // namespace corvane
