// A SOFR swap as contingent claims, for engine tests that need an exposure moving with the
// simulated rate: quarterly coupons from `today`, fixed against SOFR flat.
#pragma once

#include <string>
#include <vector>

#include "xva/make_contingent_claim.hpp"

namespace corvane::testing {

// Leg 0 pays or receives the fixed rate (its side `fixed_side`), leg 1 the other side of SOFR.
inline std::vector<ContingentClaim> quarterly_sofr_swap_claims(Date today, const std::string& trade_id, int quarters,
                                                               double fixed_rate, Side fixed_side) {
  const MarketIndex sofr{MarketIndexKind::SOFR};
  const Side floating_side = fixed_side == Side::PayShort ? Side::LongReceive : Side::PayShort;
  std::vector<ContingentClaim> claims;
  for (int q = 0; q < quarters; ++q) {
    const Date start = today + Period(3 * q, TimeUnit::Months);
    const Date end = today + Period(3 * (q + 1), TimeUnit::Months);
    const auto claim = [&](int leg, Side side) {
      return MakeContingentClaim()
          .with_trade_id(trade_id)
          .with_leg_id(leg)
          .with_payment_date(end)
          .with_currency(Currency::USD)
          .with_notional(1e7)
          .with_side(side);
    };
    claims.push_back(
        claim(0, fixed_side).with_evaluation_strategy(ClaimEvaluationStrategy::KnownAmount{fixed_rate * 0.25}).build());
    claims.push_back(claim(1, floating_side)
                         .with_evaluation_strategy(ClaimEvaluationStrategy::FloatingRate{0.0, DayCounter::Actual360})
                         .with_market_index(sofr)
                         .with_fixing_date(start)
                         .with_accrual_start(start)
                         .with_accrual_end(end)
                         .build());
  }
  return claims;
}

}  // namespace corvane::testing
