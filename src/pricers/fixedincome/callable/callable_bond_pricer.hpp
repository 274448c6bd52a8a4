// CallableBondPricer: the bond pricer of a stepped-coupon bond with an issuer call
// schedule, written once over the engine that values it on the Hull-White model (the
// trinomial tree, TreeBasedBondPricer, or the backward Fourier evolution,
// BackwardFourierEvolutionBondPricer). The pricer reads the bond's configuration, which must
// name its engine, prepares the model, hands the engine the valuation at a spread and
// answers the requests through evaluate_bond; a bond without calls is valued by
// discounting, no configuration read.
//
//   EvaluationResults r = evaluate_bond(TreeBasedBondPricer(std::move(policy)), trade, requests, context);
//
// An engine E supplies:
//   E::Setup            what a prepared bond keeps for the engine besides the model
//                       (default-constructed for a bond without calls);
//   E::kPricerName, E::kConfigurationName   the names its configuration error gives;
//   E::setup(pricer)    its setup from the configured implementation, or none when the
//                       implementation is not the engine's;
//   E::value(setup, model, inputs, spread)  over double and over Dual;
//   optionally E::spread_valuation(setup, model, inputs)  the plain value as a function
//                       of the spread with the work that does not depend on it done once.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "ad/dual.hpp"
#include "context/market_data.hpp"
#include "context/market_data_provider.hpp"
#include "discounting/discount_policy.hpp"
#include "instruments/fixedincome/stepped_coupon_bond.hpp"
#include "pricers/fixedincome/bond_pricer.hpp"
#include "pricers/fixedincome/bond_state.hpp"
#include "pricers/fixedincome/callable/callable_bond_model.hpp"
#include "pricers/pricer.hpp"

namespace corvane {

template <class Engine>
class CallableBondPricer final : public Pricer<SteppedCouponBondTrade> {
 public:
  using Setup = typename Engine::Setup;
  // Absent `callable` for a bond without calls.
  struct Model {
    std::optional<CallableBondModel<double>> callable;
    Setup setup;
  };
  struct AdModel {
    std::optional<CallableBondModel<Dual>> callable;
    Setup setup;
  };
  struct Prepared {
    MarketData market_data;
    Model model;
  };

  CallableBondPricer() = default;
  explicit CallableBondPricer(std::unique_ptr<DiscountPolicy> policy) : policy_(std::move(policy)) {}

  void set_discount_policy(std::unique_ptr<DiscountPolicy> policy) override { policy_ = std::move(policy); }
  const DiscountPolicy* discount_policy() const { return policy_.get(); }

  // A callable bond: its SteppedCouponBond configuration, which must name this engine with a
  // time grid (InvalidValue "{pricer name} requires a {configuration name} context
  // configuration, got {implementation}"), and prepare_callable_bond's market data and
  // model. A bond without calls: the market data of its cash flows, no configuration read.
  Prepared prepare(const SteppedCouponBondTrade& position, const MarketIndex& discount_index,
                   const MarketDataProvider& provider) const;

  // The engine's value at `spread`, or by discounting without a model; the engine's errors.
  double value(const Model& model, const BondValuationInputs<double>& inputs, double spread) const;
  Dual value(const AdModel& model, const BondValuationInputs<Dual>& inputs, const Dual& spread) const;
  // The plain value as a function of the spread, for a spread solved over many trials:
  // the engine's spread_valuation where it has one, else value() at each call. The model
  // and inputs must outlive it.
  std::function<double(double)> spread_valuation(const Model& model, const BondValuationInputs<double>& inputs) const;
  // The prepared model over Dual: sigmas tied to the curve and volatility pillars their
  // calibration read; the engine's setup as prepared.
  AdModel ad_model(const Model& model, const MarketData& market_data) const;

  CashflowsTable handle_cashflows(const SteppedCouponBondTrade& position, BondState& state) const;

 protected:
  EvaluationResults evaluate_requests(const SteppedCouponBondTrade& position, std::span<const Request> requests,
                                      const MarketDataProvider& provider) const override;

 private:
  std::unique_ptr<DiscountPolicy> policy_;
};

}  // namespace corvane
