// CapFloor: a strip of caplets (a cap) or floorlets (a floor) on one forward index, one
// per schedule period, each paying on its period's end the excess of the fixing over the
// strike (or of the strike over the fixing). CapletFloorlet is one such period, traded on
// its own too. Neither keeps a notional: the position holding it does.
//
//   CapFloor cap = MakeCapFloor().with_identifier("USD-CAP-5Y")...build();  // cap.caplets()[0].fixing_date()
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "instruments/discountable.hpp"
#include "instruments/instrument.hpp"
#include "instruments/position.hpp"
#include "time/date.hpp"
#include "volatility_indexing/strike.hpp"

namespace corvane {

enum class CapFloorType : std::uint8_t { Cap, Floor };
enum class CapletFloorletType : std::uint8_t { Caplet, Floorlet };

// The variant names, also their text forms.
std::string_view name(CapFloorType value);
std::string_view name(CapletFloorletType value);

class CapletFloorlet final : public Instrument, public Discountable {
 public:
  // A market index of another currency is refused (require_rate_index_of_currency: "market_index
  // SOFR is a USD rate, but currency is EUR, ..."), as is one without rate conventions. So are
  // dates out of order: an accrual ending on or before it starts, a payment before the accrual
  // ends or before the fixing ("CapletFloorlet 'CL': payment date 2026-04-15 must be on or
  // after its fixing date 2026-06-15").
  CapletFloorlet(Strike strike, std::string identifier, MarketIndex market_index, Date fixing_date,
                 Date start_accrual_date, Date end_accrual_date, Date payment_date, CapletFloorletType payoff_type,
                 Currency currency);

  const Strike& strike() const noexcept { return strike_; }
  std::string identifier() const override { return identifier_; }
  const MarketIndex& market_index() const noexcept { return market_index_; }
  Date fixing_date() const noexcept { return fixing_date_; }
  Date start_accrual_date() const noexcept { return start_accrual_date_; }
  Date end_accrual_date() const noexcept { return end_accrual_date_; }
  Date payment_date() const noexcept { return payment_date_; }
  CapletFloorletType payoff_type() const noexcept { return payoff_type_; }

  // No discount index: the discount policy chooses.
  AssetClass asset_class() const override { return AssetClass::InterestRate; }
  std::optional<MarketIndex> discount_index() const override { return std::nullopt; }
  Currency currency() const override { return currency_; }

 private:
  Strike strike_;
  std::string identifier_;
  MarketIndex market_index_;
  Date fixing_date_;
  Date start_accrual_date_;
  Date end_accrual_date_;
  Date payment_date_;
  CapletFloorletType payoff_type_;
  Currency currency_;
};

class CapFloor final : public Instrument, public Discountable {
 public:
  CapFloor(Strike strike, std::string identifier, std::vector<CapletFloorlet> caplets, MarketIndex market_index,
           Date start_date, Date end_date, CapFloorType cap_floor_type, Currency currency);

  const Strike& strike() const noexcept { return strike_; }
  std::string identifier() const override { return identifier_; }
  // One per schedule period, in date order.
  const std::vector<CapletFloorlet>& caplets() const noexcept { return caplets_; }
  const MarketIndex& market_index() const noexcept { return market_index_; }
  Date start_date() const noexcept { return start_date_; }
  Date end_date() const noexcept { return end_date_; }
  CapFloorType cap_floor_type() const noexcept { return cap_floor_type_; }

  // Discounted on the curve of its forward index.
  AssetClass asset_class() const override { return AssetClass::InterestRate; }
  std::optional<MarketIndex> discount_index() const override { return market_index_; }
  Currency currency() const override { return currency_; }

 private:
  Strike strike_;
  std::string identifier_;
  std::vector<CapletFloorlet> caplets_;
  MarketIndex market_index_;
  Date start_date_;
  Date end_date_;
  CapFloorType cap_floor_type_;
  Currency currency_;
};

using CapFloorTrade = Position<CapFloor>;
using CapletFloorletTrade = Position<CapletFloorlet>;

}  // namespace corvane
