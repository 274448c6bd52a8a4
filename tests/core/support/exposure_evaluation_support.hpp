// What the exposure evaluation tests build their runs from: a market model whose paths a
// test writes itself (every single-request lookup answers empty), and a claim of a known
// amount reading its answer at a given request.
//
//   class FixedPaths final : public testing::PathsOnlyModel {
//     PathResponses generate_path(std::uint64_t path) const override;
//   };
//   ContingentClaim c = testing::indexed_known_amount_claim("T", paid, -40.0, 1.0, 0);
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "models/market_model.hpp"
#include "xva/make_contingent_claim.hpp"

namespace corvane::testing {

class PathsOnlyModel : public MarketModel {
 public:
  std::uint64_t n_paths() const override { return 0; }
  void set_evaluation_dates(std::vector<Date>) override {}
  void set_requests(std::vector<SimulationRequest>) override {}
  void set_request_dates(std::vector<std::optional<Date>>) override {}
  bool uses_compact_dated_requests() const override { return false; }
  SimulationResponse<Dual> resolve_request(Date, const SimulationRequest&) const override { return {}; }
  Dual resolve_discount_request(Date, const DiscountRequest&) const override { return {}; }
  Dual resolve_forward_rate_request(Date, const ForwardRateRequest&) const override { return {}; }
  Dual resolve_fx_request(Date, const SimulatedFxRequest&) const override { return {}; }
  Dual resolve_spot_request(Date, const SpotRequest&) const override { return {}; }
  Dual resolve_path_dependent_request(Date, const PathDependentRequest&) const override { return {}; }
};

// Received (paid, when `signed_notional` is negative) |signed_notional| x amount in USD on
// the payment date, its answer at `request`.
inline ContingentClaim indexed_known_amount_claim(const std::string& trade, Date payment, double signed_notional,
                                                  double amount, std::size_t request) {
  ContingentClaim claim = MakeContingentClaim()
                              .with_trade_id(trade)
                              .with_leg_id(0)
                              .with_payment_date(payment)
                              .with_currency(Currency::USD)
                              .with_notional(std::abs(signed_notional))
                              .with_side(signed_notional < 0 ? Side::PayShort : Side::LongReceive)
                              .with_evaluation_strategy(ClaimEvaluationStrategy::KnownAmount{amount})
                              .build();
  claim.set_request_offset(request);
  return claim;
}

}  // namespace corvane::testing
