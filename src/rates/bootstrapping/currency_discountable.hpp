// CurrencyDiscountable: a bare currency seen as something to discount, so that a discount
// policy can name the curve of a currency amount (an FX forward's or option's legs) the way
// it names a leg's.
//
//   MarketIndex index = policy.accept(CurrencyDiscountable(Currency::EUR));
#pragma once

#include "instruments/discountable.hpp"

namespace corvane {

class CurrencyDiscountable final : public Discountable {
 public:
  explicit CurrencyDiscountable(Currency currency) : currency_(currency) {}

  AssetClass asset_class() const override { return AssetClass::Fx; }
  std::optional<MarketIndex> discount_index() const override { return std::nullopt; }
  Currency currency() const override { return currency_; }

 private:
  Currency currency_;
};

}  // namespace corvane
