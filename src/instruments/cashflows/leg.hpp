// Leg: one stream of payments of an instrument, its cash flows in one currency in the
// order its builder made them, with what a pricer needs to value them: the side, the
// discount and forward indices, the fixed rate or the spread it was built with, the asset
// class, its id within the instrument and its first and last dates. A plain value: a copy
// is deep (a floating coupon's copy takes its current fixing).
//
//   Leg<double> leg = MakeLeg<double>(AssetClass::InterestRate).with_...().build();
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "ad/scalar.hpp"
#include "instruments/asset_class.hpp"
#include "instruments/discountable.hpp"
#include "instruments/side.hpp"
#include "currencies/currency.hpp"
#include "indices/market_index.hpp"
#include "instruments/cashflows/cashflow_type.hpp"
#include "rate_conventions/interest_rate.hpp"
#include "time/date.hpp"

namespace corvane {

template <Scalar T>
class Leg : public Discountable {
 public:
  // Fields in their reading order. The leg builder keeps these invariants, which the
  // constructor leaves to its callers: a fixed leg has `rate` and neither `spread` nor
  // `forward_index`; a floating or capped/floored leg has `spread` and `forward_index`
  // and no `rate`; zero-coupon and explicit legs have none of the three.
  Leg(std::vector<CashflowType<T>> cashflows, Currency currency, Side side, AssetClass asset_class,
      std::optional<MarketIndex> discount_index, std::optional<MarketIndex> forward_index,
      std::optional<InterestRate<T>> rate, std::optional<T> spread, std::size_t leg_id, Date first_date,
      Date last_date, bool is_linear = true);

  // In the order the builder appended them, not sorted by date.
  const std::vector<CashflowType<T>>& cashflows() const noexcept { return cashflows_; }
  // Valuation stores fixings through the coupons' own locked cells, so it reads the leg;
  // this is for the code that assembles a leg.
  std::vector<CashflowType<T>>& cashflows() noexcept { return cashflows_; }

  Side side() const noexcept { return side_; }
  const std::optional<MarketIndex>& forward_index() const noexcept { return forward_index_; }
  const std::optional<InterestRate<T>>& rate() const noexcept { return rate_; }
  const std::optional<T>& spread() const noexcept { return spread_; }
  std::size_t leg_id() const noexcept { return leg_id_; }
  // For a coupon-bearing leg the end of its first period; see MakeLeg.
  Date first_date() const noexcept { return first_date_; }
  // The last schedule date, or the latest principal date of an explicit leg.
  Date last_date() const noexcept { return last_date_; }
  // False marks a payoff that is not linear in the fixings, which a discounting pricer
  // must refuse; every leg the leg builder makes is linear.
  bool is_linear() const noexcept { return is_linear_; }

  // Discountable: the stored values; the discount index is not resolved here.
  AssetClass asset_class() const override { return asset_class_; }
  std::optional<MarketIndex> discount_index() const override { return discount_index_; }
  Currency currency() const override { return currency_; }

 private:
  std::vector<CashflowType<T>> cashflows_;
  Currency currency_;
  Side side_;
  AssetClass asset_class_;
  std::optional<MarketIndex> discount_index_;
  std::optional<MarketIndex> forward_index_;
  std::optional<InterestRate<T>> rate_;
  std::optional<T> spread_;
  std::size_t leg_id_;
  Date first_date_;
  Date last_date_;
  bool is_linear_;
};

extern template class Leg<double>;
extern template class Leg<Dual>;

}  // namespace corvane
