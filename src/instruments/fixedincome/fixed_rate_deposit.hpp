// FixedRateDeposit: money placed from the start to the maturity date at a fixed rate: one
// leg with the disbursement, the single coupon and the redemption. `units` is the
// notional its prices are quoted per (100: prices per 100).
//
//   FixedRateDeposit<double> d = MakeFixedRateDeposit<double>().with_identifier("USD-3M")...build();
#pragma once

#include <optional>
#include <string>

#include "ad/scalar.hpp"
#include "instruments/instrument.hpp"
#include "instruments/cashflows/leg.hpp"
#include "instruments/position.hpp"

namespace corvane {

template <Scalar T>
class FixedRateDeposit final : public Instrument {
 public:
  FixedRateDeposit(Leg<T> leg, std::string identifier, std::optional<MarketIndex> discount_index, double units,
                   Date start_date, Date maturity_date, Currency currency);

  const Leg<T>& leg() const noexcept { return leg_; }
  std::string identifier() const override { return identifier_; }
  const std::optional<MarketIndex>& discount_index() const noexcept { return discount_index_; }
  double units() const noexcept { return units_; }
  Date start_date() const noexcept { return start_date_; }
  Date maturity_date() const noexcept { return maturity_date_; }
  Currency currency() const noexcept { return currency_; }

 private:
  Leg<T> leg_;
  std::string identifier_;
  std::optional<MarketIndex> discount_index_;
  double units_;
  Date start_date_;
  Date maturity_date_;
  Currency currency_;
};

extern template class FixedRateDeposit<double>;
extern template class FixedRateDeposit<Dual>;

template <Scalar T>
using FixedRateDepositTrade = Position<FixedRateDeposit<T>>;

}  // namespace corvane
