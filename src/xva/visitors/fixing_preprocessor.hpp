// FixingPreprocessor: gives floating claims what is already known at the evaluation date.
// A term rate fixed before it takes its published fixing; an overnight-compounded period
// that ended takes the simple rate of its compounded fixings, and one that straddles the
// evaluation date keeps the growth observed so far and accrues the rest from that date.
// Fixings compound on the day count the claim accrues with (its index's), as the coupon
// they come from does, so a known rate times the claim's accrual is the compounded growth.
// A claim still to be paid needs every fixing it reads, as its pricer does; a claim paid
// before the evaluation date is settled and needs none.
//
//   FixingPreprocessor p(fixings, evaluation_date);
//   p.process(claim);  // claim.fixing() or claim.observed_start() now set where known
#pragma once

#include <string_view>
#include <utility>

#include "quotes/fixing_store.hpp"
#include "time/day_counter.hpp"
#include "xva/visitors/claim_preprocessor.hpp"

namespace corvane {

class FixingPreprocessor final : public ClaimPreprocessor {
 public:
  FixingPreprocessor(FixingStore fixings, Date evaluation_date)
      : fixings_(std::move(fixings)), evaluation_date_(evaluation_date) {}

  // Only floating and capped/floored rate claims with an index, a fixing date before the
  // evaluation date and a payment on or after it are touched; an index without rate
  // conventions counts as an overnight index (and fails for want of a calendar to
  // compound on). A fixing the store lacks is refused naming the coupon and what to add, as
  // evaluate refuses it (compounded_fixings.hpp): a term one by missing_term_fixing, overnight
  // ones by compounded_fixings, naming every fixing the period reads.
  void process(ContingentClaim& claim) const override;

  // The growth of the index's daily fixings over [from, to) (see compounded_fixings): each
  // business day of the index calendar earns its fixing up to the next one (the last up to
  // `to`) on `day_counter`; 1 when no day falls in the range. A missing fixing is refused
  // naming `subject`, what accrued.
  double compound_daily_fixings(const MarketIndex& index, Date from, Date to, DayCounter day_counter,
                                std::string_view subject) const;

  Date evaluation_date() const { return evaluation_date_; }

 private:
  FixingStore fixings_;
  Date evaluation_date_;
};

}  // namespace corvane
