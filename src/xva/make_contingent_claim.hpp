// MakeContingentClaim: the builder of a contingent claim, one setter per field. The trade
// id, leg id, payment date, currency, notional, side and evaluation strategy are
// required; the index, fixing and accrual dates and the FX currency are optional.
//
//   ContingentClaim c = MakeContingentClaim().with_trade_id("SWP-1").with_leg_id(0)
//       .with_payment_date(pay).with_currency(Currency::USD).with_notional(1e6)
//       .with_side(Side::LongReceive).with_evaluation_strategy(ClaimEvaluationStrategy::KnownAmount{0.025})
//       .build();
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "xva/contingent_claim.hpp"

namespace corvane {

class MakeContingentClaim {
 public:
  [[nodiscard]] MakeContingentClaim with_trade_id(std::string trade_id) const;
  [[nodiscard]] MakeContingentClaim with_leg_id(std::size_t leg_id) const;
  [[nodiscard]] MakeContingentClaim with_payment_date(Date payment_date) const;
  [[nodiscard]] MakeContingentClaim with_currency(Currency currency) const;
  [[nodiscard]] MakeContingentClaim with_notional(double notional) const;
  [[nodiscard]] MakeContingentClaim with_side(Side side) const;
  [[nodiscard]] MakeContingentClaim with_evaluation_strategy(ClaimEvaluationStrategy strategy) const;
  [[nodiscard]] MakeContingentClaim with_market_index(MarketIndex market_index) const;
  [[nodiscard]] MakeContingentClaim with_fixing_date(Date fixing_date) const;
  [[nodiscard]] MakeContingentClaim with_accrual_start(Date accrual_start) const;
  [[nodiscard]] MakeContingentClaim with_accrual_end(Date accrual_end) const;
  [[nodiscard]] MakeContingentClaim with_fx_currency(Currency fx_currency) const;

  // CvError::InvalidValue "{field} is required" for the first missing required field, in
  // the order trade_id, leg_id, payment_date, currency, notional, side,
  // evaluation_strategy; then "Nested contingent claims deeper than 16 levels are not
  // supported".
  ContingentClaim build() const;

 private:
  std::optional<std::string> trade_id_;
  std::optional<std::size_t> leg_id_;
  std::optional<Date> payment_date_;
  std::optional<Currency> currency_;
  std::optional<double> notional_;
  std::optional<Side> side_;
  std::optional<ClaimEvaluationStrategy> strategy_;
  std::optional<MarketIndex> market_index_;
  std::optional<Date> fixing_date_;
  std::optional<Date> accrual_start_;
  std::optional<Date> accrual_end_;
  std::optional<Currency> fx_currency_;
};

}  // namespace corvane
