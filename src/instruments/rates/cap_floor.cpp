#include "instruments/rates/cap_floor.hpp"

#include <utility>

#include "indices/index_currency.hpp"
#include "instruments/product_checks.hpp"

namespace corvane {

std::string_view name(CapFloorType value) {
  switch (value) {
    case CapFloorType::Cap: return "Cap";
    case CapFloorType::Floor: return "Floor";
  }
  return "";
}

std::string_view name(CapletFloorletType value) {
  switch (value) {
    case CapletFloorletType::Caplet: return "Caplet";
    case CapletFloorletType::Floorlet: return "Floorlet";
  }
  return "";
}

CapletFloorlet::CapletFloorlet(Strike strike, std::string identifier, MarketIndex market_index, Date fixing_date,
                               Date start_accrual_date, Date end_accrual_date, Date payment_date,
                               CapletFloorletType payoff_type, Currency currency)
    : strike_(strike),
      identifier_(std::move(identifier)),
      market_index_(std::move(market_index)),
      fixing_date_(fixing_date),
      start_accrual_date_(start_accrual_date),
      end_accrual_date_(end_accrual_date),
      payment_date_(payment_date),
      payoff_type_(payoff_type),
      currency_(currency) {
  // A caplet has no builder: the quotes, the trade terms and a cap's schedule all make it
  // here, so the forward index is held to the caplet's currency where every road meets.
  require_rate_index_of_currency(market_index_, "market_index", currency_, "currency");
  // The pricer reads the option's expiry from the fixing and discounts from the payment: a
  // fixing after the payment, or a payment before the accrual has run, would price an option
  // the holder cannot have.
  const NamedDate start{"start accrual date", start_accrual_date_};
  const NamedDate end{"end accrual date", end_accrual_date_};
  const NamedDate payment{"payment date", payment_date_};
  require_date_after("CapletFloorlet", identifier_, end, start);
  require_date_on_or_after("CapletFloorlet", identifier_, payment, end);
  require_date_on_or_after("CapletFloorlet", identifier_, payment, {"fixing date", fixing_date_});
}

CapFloor::CapFloor(Strike strike, std::string identifier, std::vector<CapletFloorlet> caplets,
                   MarketIndex market_index, Date start_date, Date end_date, CapFloorType cap_floor_type,
                   Currency currency)
    : strike_(strike),
      identifier_(std::move(identifier)),
      caplets_(std::move(caplets)),
      market_index_(std::move(market_index)),
      start_date_(start_date),
      end_date_(end_date),
      cap_floor_type_(cap_floor_type),
      currency_(currency) {}

}  // namespace corvane
