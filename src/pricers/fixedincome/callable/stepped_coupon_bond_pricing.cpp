#include "pricers/fixedincome/callable/stepped_coupon_bond_pricing.hpp"

#include <memory>

#include "ad/tape.hpp"
#include "pricers/fixedincome/bond_analytics.hpp"
#include "pricers/fixedincome/callable/backward_fourier_evolution_bond_pricer.hpp"
#include "pricers/fixedincome/callable/tree_based_bond_pricer.hpp"
#include "pricers/native_pricing.hpp"
#include "utils/cv_error.hpp"

namespace corvane {
namespace {

EvaluationResults evaluate_on_fourier_engine(const SteppedCouponBondTrade& position, std::span<const Request> requests,
                                             const PricingContext& context, std::unique_ptr<DiscountPolicy> policy) {
  return evaluate_bond(BackwardFourierEvolutionBondPricer(std::move(policy)), position, requests, context);
}

}  // namespace

EvaluationResults evaluate_stepped_coupon_bond(const SteppedCouponBondTrade& position,
                                               std::span<const Request> requests, const PricingContext& context,
                                               const std::optional<FixedIncomeDiscountPolicy>& bond_policy) {
  // The native road prices with recording off between valuations.
  Tape::stop_recording();
  const PricerConfiguration* configuration = context.pricer_configuration(InstrumentType::SteppedCouponBond);
  if (configuration == nullptr) throw CvError::not_found("SteppedCouponBond requires a pricer configuration");
  std::unique_ptr<DiscountPolicy> policy = bond_discount_policy(context, bond_policy, false);
  if (configuration->pricer.kind() == PricerKind::BackwardFourierEvolution) {
    return evaluate_on_fourier_engine(position, requests, context, std::move(policy));
  }
  // Any other implementation goes to the tree, which refuses it by name for a callable bond.
  return evaluate_bond(TreeBasedBondPricer(std::move(policy)), position, requests, context);
}

}  // namespace corvane
