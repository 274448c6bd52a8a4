/*
 * Nets known amounts that share a payment date, currency and FX currency, and passes other claims
 * through. One pass over the claims sorts pointers into groups, merged folds each group of several
 * into a single claim, and the new list then replaces the old. The pointers refer to the caller's
 * vector, so it must stay untouched until that last step.
 */
#include "xva/visitors/claim_compression_preprocessor.hpp"

#include <cstddef>
#include <map>
#include <optional>
#include <tuple>
#include <utility>

#include "xva/make_contingent_claim.hpp"

namespace corvane {
namespace {

using GroupKey = std::tuple<Date, Currency, std::optional<Currency>>;

// Needs a non-empty group of KnownAmount claims, since the strategy pointer is dereferenced
// unchecked; compress ensures both.
ContingentClaim merged(const std::vector<const ContingentClaim*>& group) {
  double amount = 0.0;
  for (const ContingentClaim* claim : group) {
    const double per_notional =
        claim->evaluation_strategy().get_if<ClaimEvaluationStrategy::KnownAmount>()->amount_per_notional;
    // Paying counts as negative: receiving 100 at 0.05 and paying 40 at 0.05 sum to 5 − 2 = 3.
    const double signed_notional = claim->side() == Side::PayShort ? -claim->notional() : claim->notional();
    amount += signed_notional * per_notional;
  }
  const ContingentClaim& first = *group.front();
  // With notional 1 and the receiving side, the amount alone carries size and sign, so a net
  // payment is a negative amount received. A group that nets to zero still yields a claim.
  MakeContingentClaim builder = MakeContingentClaim()
                                    .with_trade_id("compressed")
                                    .with_leg_id(0)
                                    .with_payment_date(first.payment_date())
                                    .with_currency(first.currency())
                                    .with_notional(1.0)
                                    .with_side(Side::LongReceive)
                                    .with_evaluation_strategy(ClaimEvaluationStrategy::KnownAmount{amount});
  if (first.fx_currency()) builder = builder.with_fx_currency(*first.fx_currency());
  return builder.build();
}

}  // namespace

void ClaimCompressionPreprocessor::compress(std::vector<ContingentClaim>& claims) {
  // Groups are kept in the order they first appear, never in a hash order, so the
  // compressed list (and every request offset after it) is the same in every run.
  std::map<GroupKey, std::size_t> group_of;
  std::vector<std::vector<const ContingentClaim*>> groups;
  std::vector<const ContingentClaim*> others;
  for (const ContingentClaim& claim : claims) {
    if (claim.evaluation_strategy().kind() != ClaimStrategyKind::KnownAmount) {
      others.push_back(&claim);
      continue;
    }
    const GroupKey key{claim.payment_date(), claim.currency(), claim.fx_currency()};
    // groups.size() is the index a new group will take, so the group must be appended exactly when
    // the key was inserted. Keys A, B, A give 0, 1, 0.
    const auto [it, inserted] = group_of.try_emplace(key, groups.size());
    if (inserted) groups.emplace_back();
    groups[it->second].push_back(&claim);
  }
  std::vector<ContingentClaim> compressed;
  compressed.reserve(groups.size() + others.size());
  for (const auto& group : groups) compressed.push_back(group.size() == 1 ? *group.front() : merged(group));
  for (const ContingentClaim* claim : others) compressed.push_back(*claim);
  // Every pointer in groups and others dangles from here on.
  claims = std::move(compressed);
}

}  // namespace corvane
