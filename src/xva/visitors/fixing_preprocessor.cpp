#include "xva/visitors/fixing_preprocessor.hpp"

#include <cmath>
#include <optional>
#include <string>

#include "indices/rate_index_details.hpp"
#include "instruments/cashflows/compounded_fixings.hpp"
#include "utils/cv_error.hpp"

namespace corvane {
namespace {

// Overnight indices fix in arrears; an index without rate conventions is treated like one,
// since its rate cannot be a single published term fixing.
bool fixes_in_arrears(const MarketIndex& index) {
  return !index.is_rate_index() || index.rate_index_details()->is_in_arrears();
}

// Only the rate strategies reach here, and both carry the day count they accrue with.
DayCounter accrual_day_counter(const ClaimEvaluationStrategy& strategy) {
  if (const auto* floating = strategy.get_if<ClaimEvaluationStrategy::FloatingRate>()) return floating->day_counter;
  return strategy.get_if<ClaimEvaluationStrategy::OptionEmbeddedRate>()->day_counter;
}

}  // namespace

double FixingPreprocessor::compound_daily_fixings(const MarketIndex& index, Date from, Date to, DayCounter day_counter,
                                                  std::string_view subject) const {
  return compounded_fixings(index, day_counter, from, to, [&](Date date) { return fixings_.find_fixing(index, date); },
                            subject);
}

void FixingPreprocessor::process(ContingentClaim& claim) const {
  const ClaimStrategyKind kind = claim.evaluation_strategy().kind();
  if (kind != ClaimStrategyKind::FloatingRate && kind != ClaimStrategyKind::OptionEmbeddedRate) return;
  if (!claim.fixing_date() || *claim.fixing_date() >= evaluation_date_ || !claim.market_index()) return;
  // Paid already: no exposure date sees the claim, so its fixings are not needed.
  if (claim.payment_date() < evaluation_date_) return;
  const MarketIndex& index = *claim.market_index();
  const Date start = claim.accrual_start().value_or(*claim.fixing_date());
  const Date end = claim.accrual_end().value_or(claim.payment_date());

  // Named as evaluate names the coupon, so that a book and the trade alone are refused alike;
  // a term claim only once refused, as most find their fixing.
  if (!fixes_in_arrears(index)) {
    const std::optional<double> fixing = fixings_.find_fixing(index, *claim.fixing_date());
    if (!fixing) {
      throw missing_term_fixing(index, *claim.fixing_date(), evaluation_date_, floating_coupon_text(index, start, end));
    }
    claim.set_fixing(*fixing);
    return;
  }
  const std::string coupon = floating_coupon_text(index, start, end);
  const DayCounter day_counter = accrual_day_counter(claim.evaluation_strategy());
  if (end <= evaluation_date_) {
    const double growth = compound_daily_fixings(index, start, end, day_counter, coupon);
    const double year_fraction = day_counter.year_fraction(start, end);
    if (std::abs(year_fraction) > 1e-14) claim.set_fixing((growth - 1.0) / year_fraction);
  } else if (start < evaluation_date_) {
    claim.split_observed_period(start, evaluation_date_,
                                compound_daily_fixings(index, start, evaluation_date_, day_counter, coupon));
  }
}

}  // namespace corvane
