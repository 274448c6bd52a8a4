// TreeBasedBondPricer: the bond engine that values a stepped-coupon bond with an issuer
// call schedule on a Hull-White trinomial lattice fitted to the discount curve, rolling
// the bond's cash back from its last payment and capping the holder's value at each call
// price. A bond without calls is valued by discounting. Positions are priced with
// evaluate_bond, which asks for the plain value at many trial spreads and for one AD value.
//
//   EvaluationResults r = evaluate_bond(TreeBasedBondPricer(std::move(policy)), trade, requests, context);
//
// Within one evaluation the lattice and its curve fit are built once and kept in the
// prepared model, since a spread enters only the roll-back; each is built again whenever a
// valuation's variances or discount factors differ from those it was built from, into
// storage the thread keeps from one evaluation to the next (up to a size). The AD
// value is recorded as a few nodes per time step, the lattice's derivatives coming from
// one reverse pass over it, not a dozen nodes per lattice node.
#pragma once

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

class TreeLatticeCache;

class TreeBasedBondPricer final : public Pricer<SteppedCouponBondTrade> {
 public:
  // Absent `callable` for a bond without calls. Without `lattices` every valuation builds
  // its own lattice.
  struct Model {
    std::optional<CallableBondModel<double>> callable;
    std::shared_ptr<TreeLatticeCache> lattices;
  };
  struct AdModel {
    std::optional<CallableBondModel<Dual>> callable;
    std::shared_ptr<TreeLatticeCache> lattices;
  };
  struct Prepared {
    MarketData market_data;
    Model model;
  };

  TreeBasedBondPricer() = default;
  explicit TreeBasedBondPricer(std::unique_ptr<DiscountPolicy> policy) : policy_(std::move(policy)) {}

  void set_discount_policy(std::unique_ptr<DiscountPolicy> policy) override { policy_ = std::move(policy); }
  const DiscountPolicy* discount_policy() const { return policy_.get(); }

  // A callable bond: its SteppedCouponBond configuration, which must name this engine
  // (InvalidValue "TreeBasedBondPricer requires a TreeBased context configuration, got
  // {implementation}"), and prepare_callable_bond's market data and model. A bond without
  // calls: the market data of its cash flows, no configuration read.
  Prepared prepare(const SteppedCouponBondTrade& position, const MarketIndex& discount_index,
                   const MarketDataProvider& provider) const;

  // The bond's value at `spread` on the lattice, or by discounting without a model.
  // Errors: the event grid's; InvalidValue "Hull-White tree on {n} steps ... needs more
  // than {budget} lattice nodes; ..." naming the time grid, checked before the lattice is
  // allocated; the variances', the lattice's and the curve's; InvalidValue "Hull-White tree
  // value is not finite".
  double value(const Model& model, const BondValuationInputs<double>& inputs, double spread) const;
  Dual value(const AdModel& model, const BondValuationInputs<Dual>& inputs, const Dual& spread) const;
  // The prepared model over Dual: sigmas tied to the calibration's volatility pillars.
  AdModel ad_model(const Model& model, const MarketData& market_data) const;

  CashflowsTable handle_cashflows(const SteppedCouponBondTrade& position, BondState& state) const;

 protected:
  EvaluationResults evaluate_requests(const SteppedCouponBondTrade& position, std::span<const Request> requests,
                                      const MarketDataProvider& provider) const override;

 private:
  std::unique_ptr<DiscountPolicy> policy_;
};

}  // namespace corvane
