// TreeBasedBondPricer: the callable-bond pricer whose engine values a stepped-coupon bond
// with an issuer call schedule on a Hull-White trinomial lattice fitted to the discount
// curve, rolling the bond's cash back from its last payment and capping the holder's value
// at each call price. Positions are priced with evaluate_bond, which asks for the plain
// value at many trial spreads and for one AD value.
//
//   EvaluationResults r = evaluate_bond(TreeBasedBondPricer(std::move(policy)), trade, requests, context);
//
// The lattice and its curve fit are built once and reused, since a spread enters only the
// roll-back: each is built again only when a valuation's variances or discount factors
// differ from those it was built from, into storage the thread keeps, with what it was
// built from, from one evaluation to the next (up to a size). The AD
// value is recorded as a few nodes per time step, the lattice's derivatives coming from
// one reverse pass over it, not a dozen nodes per lattice node.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "ad/dual.hpp"
#include "context/pricer_configuration.hpp"
#include "pricers/fixedincome/bond_pricer.hpp"
#include "pricers/fixedincome/callable/callable_bond_model.hpp"
#include "pricers/fixedincome/callable/callable_bond_pricer.hpp"

namespace corvane {

class TreeLatticeCache;

// The trinomial-lattice engine of CallableBondPricer.
struct TreeBasedEngine {
  // The lattice cache of one evaluation; without one every valuation builds its own lattice.
  using Setup = std::shared_ptr<TreeLatticeCache>;
  static constexpr std::string_view kPricerName = "TreeBasedBondPricer";
  static constexpr std::string_view kConfigurationName = "TreeBased";

  // A fresh cache for a TreeBased implementation, none for any other.
  static std::optional<Setup> setup(const PricerImplementation& pricer);

  // The bond's value at `spread` on the lattice. Errors: the event grid's; InvalidValue
  // "Hull-White tree on {n} steps ... needs more than {budget} lattice nodes; ..." naming
  // the time grid, checked before the lattice is allocated; the variances', the lattice's
  // and the curve's; InvalidValue "Hull-White tree value is not finite".
  static double value(const Setup& lattices, const CallableBondModel<double>& model,
                      const BondValuationInputs<double>& inputs, double spread);
  static Dual value(const Setup& lattices, const CallableBondModel<Dual>& model,
                    const BondValuationInputs<Dual>& inputs, const Dual& spread);
};

using TreeBasedBondPricer = CallableBondPricer<TreeBasedEngine>;

}  // namespace corvane
