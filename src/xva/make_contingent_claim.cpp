/*
 * Builds claims from a value that is never changed in place: each setter copies the whole builder,
 * sets one field in the copy and returns it. A half-filled builder can therefore serve as a
 * template for many claims, and a setter whose result is dropped has no effect. Setters check
 * nothing; build() makes all the checks, in a fixed order, before it constructs the claim and
 * carries the optional fields over.
 */
#include "xva/make_contingent_claim.hpp"

#include <utility>

#include "utils/cv_error.hpp"

namespace corvane {
namespace {

// Returns a reference into the optional, valid only while the builder that holds it lives. The
// name serves the error text alone.
template <class T>
const T& required_claim_field(const std::optional<T>& field, const char* name) {
  if (!field) throw CvError::invalid_value(std::string(name) + " is required");
  return *field;
}

// Levels of Nested strategies below a claim with this strategy.
int nesting_depth(const ClaimEvaluationStrategy& strategy) {
  int depth = 0;
  const ClaimEvaluationStrategy* current = &strategy;
  // A strategy that is not Nested counts 0, and one wrapping a claim with a known amount counts 1.
  // The loop goes down one claim at a time without recursion.
  while (const auto* nested = current->get_if<ClaimEvaluationStrategy::Nested>()) {
    // Must come before the step down, which reads through this pointer.
    if (!nested->claim) throw CvError::invalid_value("A nested evaluation strategy needs a claim");
    // Stops at the first level over the limit: with a limit of 16 it returns 17, enough for
    // build() to refuse, however much deeper the chain goes.
    if (++depth > ContingentClaim::kMaxNestingDepth) return depth;
    current = &nested->claim->evaluation_strategy();
  }
  return depth;
}

}  // namespace

// Taken by value and moved, so a caller's temporary string is not copied again. Setting a field
// twice keeps the later value.
MakeContingentClaim MakeContingentClaim::with_trade_id(std::string trade_id) const {
  MakeContingentClaim b = *this;
  b.trade_id_ = std::move(trade_id);
  return b;
}
MakeContingentClaim MakeContingentClaim::with_leg_id(std::size_t leg_id) const {
  MakeContingentClaim b = *this;
  b.leg_id_ = leg_id;
  return b;
}
MakeContingentClaim MakeContingentClaim::with_payment_date(Date payment_date) const {
  MakeContingentClaim b = *this;
  b.payment_date_ = payment_date;
  return b;
}
MakeContingentClaim MakeContingentClaim::with_currency(Currency currency) const {
  MakeContingentClaim b = *this;
  b.currency_ = currency;
  return b;
}
MakeContingentClaim MakeContingentClaim::with_notional(double notional) const {
  MakeContingentClaim b = *this;
  b.notional_ = notional;
  return b;
}
MakeContingentClaim MakeContingentClaim::with_side(Side side) const {
  MakeContingentClaim b = *this;
  b.side_ = side;
  return b;
}
// Accepts any strategy, even a Nested one without a claim; that is refused in build().
MakeContingentClaim MakeContingentClaim::with_evaluation_strategy(ClaimEvaluationStrategy strategy) const {
  MakeContingentClaim b = *this;
  b.strategy_ = std::move(strategy);
  return b;
}
MakeContingentClaim MakeContingentClaim::with_market_index(MarketIndex market_index) const {
  MakeContingentClaim b = *this;
  b.market_index_ = std::move(market_index);
  return b;
}
MakeContingentClaim MakeContingentClaim::with_fixing_date(Date fixing_date) const {
  MakeContingentClaim b = *this;
  b.fixing_date_ = fixing_date;
  return b;
}
MakeContingentClaim MakeContingentClaim::with_accrual_start(Date accrual_start) const {
  MakeContingentClaim b = *this;
  b.accrual_start_ = accrual_start;
  return b;
}
MakeContingentClaim MakeContingentClaim::with_accrual_end(Date accrual_end) const {
  MakeContingentClaim b = *this;
  b.accrual_end_ = accrual_end;
  return b;
}
MakeContingentClaim MakeContingentClaim::with_fx_currency(Currency fx_currency) const {
  MakeContingentClaim b = *this;
  b.fx_currency_ = fx_currency;
  return b;
}

// Leaves the builder unchanged, so it can build again or be extended afterwards. The order of the
// checks decides which error a claim with several gaps reports.
ContingentClaim MakeContingentClaim::build() const {
  const std::string& trade_id = required_claim_field(trade_id_, "trade_id");
  const std::size_t leg_id = required_claim_field(leg_id_, "leg_id");
  const Date payment_date = required_claim_field(payment_date_, "payment_date");
  const Currency currency = required_claim_field(currency_, "currency");
  const double notional = required_claim_field(notional_, "notional");
  const Side side = required_claim_field(side_, "side");
  const ClaimEvaluationStrategy& strategy = required_claim_field(strategy_, "evaluation_strategy");
  if (nesting_depth(strategy) > ContingentClaim::kMaxNestingDepth) {
    throw CvError::invalid_value("Nested contingent claims deeper than " +
                                 std::to_string(ContingentClaim::kMaxNestingDepth) + " levels are not supported");
  }
  // For any other strategy get_if gives null and the test ends before the script is read.
  if (const auto* scripted = strategy.get_if<ClaimEvaluationStrategy::Scripted>(); scripted && !scripted->payment.script) {
    throw CvError::invalid_value("A scripted evaluation strategy needs a script");
  }
  ContingentClaim claim(trade_id, leg_id, payment_date, currency, notional, side, strategy);
  // The optional fields bypass the constructor and are copied as they are: an unset one stays
  // empty in the claim, and no check here ties them to the strategy.
  claim.market_index_ = market_index_;
  claim.fixing_date_ = fixing_date_;
  claim.accrual_start_ = accrual_start_;
  claim.accrual_end_ = accrual_end_;
  claim.fx_currency_ = fx_currency_;
  return claim;
}

}  // namespace corvane
