/*
 * Accepts two finished legs as an overnight-index swap once they prove to match the index. The
 * index itself is tested first, then leg currencies, the forward index and every cashflow's kind;
 * one mismatch throws. Accepted legs are stored fixed first, overnight second.
 */
#include "instruments/rates/overnight_index_swap.hpp"

#include <utility>

#include "indices/rate_index_details.hpp"
#include "utils/cv_error.hpp"

namespace corvane {
namespace {

// A floating coupon without overnight conventions, or on another index, does not count.
bool is_overnight_coupon_on(const CashflowType<double>& c, const MarketIndex& index) {
  const auto* coupon = c.get_if<FloatingRateCoupon<double>>();
  return coupon != nullptr && coupon->overnight_conventions().has_value() && coupon->market_index() == index;
}

}  // namespace

OvernightIndexSwap::OvernightIndexSwap(std::string identifier, Leg<double> fixed_leg, Leg<double> overnight_leg,
                                       MarketIndex market_index, Currency currency)
    : identifier_(std::move(identifier)), market_index_(std::move(market_index)), currency_(currency) {
  // Reads the member because the parameter has already been moved from.
  const auto details = market_index_.rate_index_details();
  if (!details->is_in_arrears() || details->rate_definition().compounding() != Compounding::Simple) {
    throw CvError::invalid_value("OIS requires a simple overnight rate index");
  }
  // Emptiness is tested explicitly since the loops below would pass a leg with no cashflows.
  bool fits = !fixed_leg.cashflows().empty() && !overnight_leg.cashflows().empty() &&
              fixed_leg.currency() == currency_ && overnight_leg.currency() == currency_ &&
              details->currency() == currency_ && overnight_leg.forward_index() == market_index_;
  for (const auto& c : fixed_leg.cashflows()) fits = fits && c.kind() == CashflowKind::FixedRateCoupon;
  for (const auto& c : overnight_leg.cashflows()) fits = fits && is_overnight_coupon_on(c, market_index_);
  if (!fits) throw CvError::invalid_value("OIS requires fixed and overnight coupon legs in its index currency");
  legs_.reserve(2);
  legs_.push_back(std::move(fixed_leg));
  legs_.push_back(std::move(overnight_leg));
}

}  // namespace corvane
