// EuropeanSwaption: the right, on the expiry date, to enter the underlying fixed-against-
// floating swap whose fixed rate is the strike. Payer or receiver is the swaption type;
// the underlying is the same swap for both.
//
//   EuropeanSwaption s = MakeSwaption().with_identifier("USD-1Yx5Y").with_strike(0.04)...build();
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ad/dual.hpp"
#include "instruments/discountable.hpp"
#include "instruments/instrument.hpp"
#include "instruments/position.hpp"
#include "instruments/rates/swap.hpp"

namespace corvane {

// Payer: the right to pay the fixed rate; Receiver: the right to receive it.
enum class SwaptionType : std::uint8_t { Payer, Receiver };

// The variant name, also its text form.
std::string_view name(SwaptionType value);

class EuropeanSwaption final : public Instrument, public Discountable {
 public:
  EuropeanSwaption(std::string identifier, Swap<Dual> underlying, MarketIndex market_index, double strike,
                   Date expiry_date, SwaptionType swaption_type, Currency currency);

  std::string identifier() const override { return identifier_; }
  const Swap<Dual>& underlying() const noexcept { return underlying_; }
  const MarketIndex& market_index() const noexcept { return market_index_; }
  double strike() const noexcept { return strike_; }
  Date expiry_date() const noexcept { return expiry_date_; }
  SwaptionType swaption_type() const noexcept { return swaption_type_; }

  // Discounted on the curve of its own index.
  AssetClass asset_class() const override { return AssetClass::InterestRate; }
  std::optional<MarketIndex> discount_index() const override { return market_index_; }
  Currency currency() const override { return currency_; }

 private:
  std::string identifier_;
  Swap<Dual> underlying_;
  MarketIndex market_index_;
  double strike_;
  Date expiry_date_;
  SwaptionType swaption_type_;
  Currency currency_;
};

using EuropeanSwaptionTrade = Position<EuropeanSwaption>;

}  // namespace corvane
