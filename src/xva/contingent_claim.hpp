// ContingentClaim: one future payment of a trade leg in the form the XVA engine values on
// every simulated path: who pays, how much per unit of notional (its evaluation strategy),
// in which currency and on which date, and what it needs of the simulated market. Made by
// MakeContingentClaim; the preprocessors fill in what is known at the evaluation date and
// where the claim's requests sit in the run's request list, then it is only read.
//
//   ContingentClaim c = MakeContingentClaim().with_trade_id("SWP-1")...build();
//   SimulationRequest request = c.simulation_request();
//   Dual value = c.evaluate(response);
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "ad/dual.hpp"
#include "currencies/currency.hpp"
#include "indices/market_index.hpp"
#include "instruments/discountable.hpp"
#include "instruments/side.hpp"
#include "models/market_model.hpp"
#include "models/simulation_requests.hpp"
#include "time/date.hpp"
#include "xva/claim_evaluation_strategy.hpp"

namespace corvane {

class MakeContingentClaim;

class ContingentClaim final : public Discountable {
 public:
  // Deepest chain of nested claims accepted, so that requests and values never recurse
  // without bound.
  static constexpr int kMaxNestingDepth = 16;

  ContingentClaim(const ContingentClaim&) = default;
  ContingentClaim(ContingentClaim&&) = default;
  ContingentClaim& operator=(const ContingentClaim&) = default;
  ContingentClaim& operator=(ContingentClaim&&) = default;
  ~ContingentClaim() override = default;

  const std::string& trade_id() const noexcept { return trade_id_; }
  std::size_t leg_id() const noexcept { return leg_id_; }
  Date payment_date() const noexcept { return payment_date_; }
  double notional() const noexcept { return notional_; }
  Side side() const noexcept { return side_; }
  const ClaimEvaluationStrategy& evaluation_strategy() const noexcept { return strategy_; }
  const std::optional<MarketIndex>& market_index() const noexcept { return market_index_; }
  const std::optional<Date>& fixing_date() const noexcept { return fixing_date_; }
  const std::optional<Date>& accrual_start() const noexcept { return accrual_start_; }
  const std::optional<Date>& accrual_end() const noexcept { return accrual_end_; }
  // Absent: the simulation's base currency.
  const std::optional<Currency>& fx_currency() const noexcept { return fx_currency_; }

  // Preprocessing state, empty when built.
  const std::optional<std::size_t>& request_offset() const noexcept { return request_offset_; }
  const std::optional<double>& fixing() const noexcept { return fixing_; }
  const std::optional<Date>& observed_start() const noexcept { return observed_start_; }
  // Meaningful only with observed_start.
  double accrued_factor() const noexcept { return accrued_factor_; }

  // A rate already known at the evaluation date.
  void set_fixing(double fixing) { fixing_ = fixing; }
  // A compounded period that straddles the evaluation date: the observed part has grown
  // by `accrued_factor` from `observed_start`, and the rest accrues from `evaluation_date`.
  void split_observed_period(Date observed_start, Date evaluation_date, double accrued_factor);
  void set_request_offset(std::size_t offset) { request_offset_ = offset; }

  // The claim's own request: no discount part (the netting set's policy adds it), no
  // payment date; an FX part converting its currency into its FX currency.
  SimulationRequest simulation_request() const;

  // The value from one answer: base amount × discount × FX × signed notional, recorded on
  // the calling thread's tape (its plain numbers are constants, never tape nodes). An absent rate, spot or
  // path-dependent value counts as 0, an absent discount or FX factor as 1.
  // CvError::NotImplemented for a scripted claim.
  Dual evaluate(const SimulationResponse<Dual>& response) const;

  // The value at an exposure date from the answers of that date, one per request of the
  // run, read from the claim's request offset on. CvError::Evaluation when the claim was
  // never indexed or its answers are not all in the list.
  Dual evaluate_dualfwd(Date exposure_date, std::span<const SimulationResponse<Dual>> responses) const;
  // The same with the claim's answers read from `offset` on, for a list that holds only the
  // answers due on the date (so the claim's place differs from date to date).
  // CvError::Evaluation when its answers are not all in the list.
  Dual evaluate_dualfwd_at(Date exposure_date, std::span<const SimulationResponse<Dual>> responses,
                           std::size_t offset) const;
  // The value of a claim whose amount per notional is a known number or a plain forward
  // rate plus a spread over its accrual period: base × discount × FX × signed notional with
  // base = amount, or (forward + amount) × year_fraction when `floating` (amount is then the
  // spread). Evaluated in this order it has the bits of evaluate_dualfwd_at's value; being
  // linear in each answer part, its partials are plain products, so a sum of many such
  // claims needs no node per claim.
  struct LinearForm {
    bool floating = false;
    double amount = 0.0;
    double year_fraction = 0.0;
    double signed_notional = 0.0;
  };
  // None for every other claim (scripted, payoffs, nested, observed periods).
  std::optional<LinearForm> linear_form() const;

  // Discountable: every claim is an interest-rate flow; its own index is only a hint.
  AssetClass asset_class() const override { return AssetClass::InterestRate; }
  std::optional<MarketIndex> discount_index() const override { return market_index_; }
  Currency currency() const override { return currency_; }

 private:
  friend class MakeContingentClaim;
  ContingentClaim(std::string trade_id, std::size_t leg_id, Date payment_date, Currency currency, double notional,
                  Side side, ClaimEvaluationStrategy strategy);

  Dual base_amount(const SimulationResponse<Dual>& response) const;
  Dual rate_amount(const SimulationResponse<Dual>& response, DayCounter day_counter, double spread,
                   const PayoffOps* payoff) const;
  // The signed notional applied to a base amount, after the discount and FX factors.
  Dual settle(const Dual& base_amount, const SimulationResponse<Dual>& response) const;

  std::string trade_id_;
  std::size_t leg_id_;
  Date payment_date_;
  Currency currency_;
  double notional_;
  Side side_;
  ClaimEvaluationStrategy strategy_;
  std::optional<MarketIndex> market_index_;
  std::optional<Date> fixing_date_;
  std::optional<Date> accrual_start_;
  std::optional<Date> accrual_end_;
  std::optional<Currency> fx_currency_;
  std::optional<std::size_t> request_offset_;
  std::optional<double> fixing_;
  std::optional<Date> observed_start_;
  double accrued_factor_ = 1.0;
};

}  // namespace corvane
