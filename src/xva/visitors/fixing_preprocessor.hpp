// FixingPreprocessor: gives floating claims what is already known at the evaluation date.
// A term rate fixed before it takes its published fixing; an overnight-compounded period
// that ended takes the simple rate of its compounded fixings, and one that straddles the
// evaluation date keeps the growth observed so far and accrues the rest from that date.
// Fixings compound on the day count the claim accrues with (its index's), as the coupon
// they come from does, so a known rate times the claim's accrual is the compounded growth.
//
//   FixingPreprocessor p(fixings, evaluation_date);
//   p.process(claim);  // claim.fixing() or claim.observed_start() now set where known
#pragma once

#include <optional>
#include <utility>

#include "quotes/fixing_store.hpp"
#include "time/day_counter.hpp"
#include "xva/visitors/claim_preprocessor.hpp"

namespace corvane {

class FixingPreprocessor final : public ClaimPreprocessor {
 public:
  FixingPreprocessor(FixingStore fixings, Date evaluation_date)
      : fixings_(std::move(fixings)), evaluation_date_(evaluation_date) {}

  // Only floating and capped/floored rate claims with an index and a fixing date before
  // the evaluation date are touched; an index without rate conventions counts as an
  // overnight index.
  void process(ContingentClaim& claim) const override;

  // Π (1 + r_i × τ_i) over the stored fixings dated in [from, to), each rate accruing up
  // to the next fixing date (the last one up to `to`) on `day_counter`; 1 when none falls
  // in the range; absent when the store holds no fixing of the index.
  std::optional<double> compound_daily_fixings(const MarketIndex& index, Date from, Date to,
                                               DayCounter day_counter) const;

  Date evaluation_date() const { return evaluation_date_; }

 private:
  FixingStore fixings_;
  Date evaluation_date_;
};

}  // namespace corvane
