// BondState: what one bond evaluation carries from its plain phase (the spread and yield
// solves) into its AD valuation and on to the sensitivity and cash-flow requests: the
// answered market data, the discount index, the spread, the dates and day counter, the
// bond's one leg (resolved on the tape by the AD valuation), and the AD value and spread
// leaf that valuation records.
//
//   BondState state(std::move(market_data), bond.leg(), "UST-10Y.ZSpread", sofr, 0.0012, today, today, dc);
#pragma once

#include <optional>
#include <span>
#include <string>

#include "ad/dual.hpp"
#include "instruments/cashflows/leg.hpp"
#include "pricers/pricer_state.hpp"
#include "time/date.hpp"
#include "time/day_counter.hpp"

namespace corvane {

class BondState final : public PricerState {
 public:
  BondState(MarketData market_data, Leg<Dual> leg, std::string spread_label, MarketIndex discount_index, double spread,
            Date evaluation_date, Date settlement_date, DayCounter day_counter)
      : PricerState(std::move(market_data)),
        leg_(std::move(leg)),
        spread_label_(std::move(spread_label)),
        discount_index_(std::move(discount_index)),
        spread_(spread),
        evaluation_date_(evaluation_date),
        settlement_date_(settlement_date),
        day_counter_(day_counter) {}

  // The one leg, as a list for the cash-flow table.
  std::span<const Leg<Dual>> legs() const { return {&leg_, 1}; }
  const std::string& spread_label() const { return spread_label_; }
  const MarketIndex& discount_index() const { return discount_index_; }
  double spread() const { return spread_; }
  Date evaluation_date() const { return evaluation_date_; }
  Date settlement_date() const { return settlement_date_; }
  DayCounter day_counter() const { return day_counter_; }

  // Empty until the AD valuation has run.
  const std::optional<Dual>& ad_value() const { return ad_value_; }
  const std::optional<Dual>& ad_spread() const { return ad_spread_; }
  // The AD valuation's results: the signed value, the spread leaf and the leg it resolved.
  void set_ad_valuation(Dual value, Dual spread, Leg<Dual> resolved_leg) {
    ad_value_ = value;
    ad_spread_ = spread;
    leg_ = std::move(resolved_leg);
  }

 private:
  Leg<Dual> leg_;
  std::string spread_label_;
  MarketIndex discount_index_;
  double spread_;
  Date evaluation_date_;
  Date settlement_date_;
  DayCounter day_counter_;
  std::optional<Dual> ad_value_;
  std::optional<Dual> ad_spread_;
};

}  // namespace corvane
