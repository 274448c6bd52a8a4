// BackwardFourierEvolutionBondPricer: the bond engine that values a stepped-coupon bond
// with an issuer call schedule by carrying its value back in time on a uniform grid of
// the Hull-White state, each step's expectation a Gaussian convolution through the FFT
// (backward_fourier_value.hpp). A bond without calls is valued by discounting. Positions
// are priced with evaluate_bond.
//
//   EvaluationResults r = evaluate_bond(BackwardFourierEvolutionBondPricer(std::move(policy)), trade, requests, context);
//
// The AD value runs the evolution in plain numbers and records its derivatives, from one
// reverse pass, as a few nodes per time step: the tape of a thirty-year bond at the
// default grid stays below a megabyte where the operation-by-operation recording would
// take gigabytes.
#pragma once

#include <memory>
#include <optional>
#include <span>

#include "ad/dual.hpp"
#include "context/market_data.hpp"
#include "context/market_data_provider.hpp"
#include "context/pricer_grids.hpp"
#include "discounting/discount_policy.hpp"
#include "instruments/fixedincome/stepped_coupon_bond.hpp"
#include "pricers/fixedincome/bond_pricer.hpp"
#include "pricers/fixedincome/bond_state.hpp"
#include "pricers/fixedincome/callable/callable_bond_model.hpp"
#include "pricers/pricer.hpp"

namespace corvane {

class BackwardFourierEvolutionBondPricer final : public Pricer<SteppedCouponBondTrade> {
 public:
  // Absent `callable` for a bond without calls; the Fourier grid is then the default one.
  struct Model {
    std::optional<CallableBondModel<double>> callable;
    FourierGridConfiguration fourier_grid;
  };
  struct AdModel {
    std::optional<CallableBondModel<Dual>> callable;
    FourierGridConfiguration fourier_grid;
  };
  struct Prepared {
    MarketData market_data;
    Model model;
  };

  BackwardFourierEvolutionBondPricer() = default;
  explicit BackwardFourierEvolutionBondPricer(std::unique_ptr<DiscountPolicy> policy) : policy_(std::move(policy)) {}

  void set_discount_policy(std::unique_ptr<DiscountPolicy> policy) override { policy_ = std::move(policy); }
  const DiscountPolicy* discount_policy() const { return policy_.get(); }

  // A callable bond: its SteppedCouponBond configuration, which must name this engine
  // (InvalidValue "BackwardFourierEvolutionBondPricer requires a BackwardFourierEvolution
  // context configuration, got {implementation}"), and prepare_callable_bond's market data
  // and model with the configured Fourier grid. A bond without calls: the market data of
  // its cash flows, no configuration read.
  Prepared prepare(const SteppedCouponBondTrade& position, const MarketIndex& discount_index,
                   const MarketDataProvider& provider) const;

  // The bond's value at `spread`, or by discounting without a model. Errors, in order: the
  // event grid's; the Fourier grid's validation; InvalidValue "Fourier time-step count
  // exceeds u32", the grid budget naming steps and points (check_fourier_budget, before
  // anything is sized from the grid); the variances'; the curve's, "Fourier time index
  // exceeds u32", "Backward Fourier evolution requires positive discount factors"; then
  // those of backward_fourier_value (a grid or value that is not finite).
  double value(const Model& model, const BondValuationInputs<double>& inputs, double spread) const;
  Dual value(const AdModel& model, const BondValuationInputs<Dual>& inputs, const Dual& spread) const;
  // The prepared model over Dual: sigmas tied to the calibration's volatility pillars; the
  // Fourier grid as prepared.
  AdModel ad_model(const Model& model, const MarketData& market_data) const;

  CashflowsTable handle_cashflows(const SteppedCouponBondTrade& position, BondState& state) const;

 protected:
  EvaluationResults evaluate_requests(const SteppedCouponBondTrade& position, std::span<const Request> requests,
                                      const MarketDataProvider& provider) const override;

 private:
  std::unique_ptr<DiscountPolicy> policy_;
};

}  // namespace corvane
