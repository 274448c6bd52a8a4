// Discountable: what a discount policy needs to know to choose the curve that discounts a
// position: its asset class, the index of the curve its terms name (if any) and its
// currency. Legs and products implement it; policies call it without knowing the type.
//
//   std::optional<MarketIndex> index = leg.discount_index();  // absent: the policy decides
#pragma once

#include <optional>

#include "instruments/asset_class.hpp"
#include "currencies/currency.hpp"
#include "indices/market_index.hpp"

namespace corvane {

class Discountable {
 public:
  virtual ~Discountable() = default;

  virtual AssetClass asset_class() const = 0;
  // Absent when the position names no discount curve; it is never resolved here.
  virtual std::optional<MarketIndex> discount_index() const = 0;
  virtual Currency currency() const = 0;

 protected:
  Discountable() = default;
  Discountable(const Discountable&) = default;
  Discountable(Discountable&&) = default;
  Discountable& operator=(const Discountable&) = default;
  Discountable& operator=(Discountable&&) = default;
};

}  // namespace corvane
